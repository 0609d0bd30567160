# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Fetches LCDd's driver interface headers from Debian's lcdproc source package
# and unpacks the two the driver needs into DEST. Run by the build:
#   cmake -DDEST=DIR -DSHA256=HASH [-DTARBALL=FILE] -P lcdproc-headers.cmake
# TARBALL names a copy of lcdproc_0.5.9.orig.tar.gz already at hand (offline
# builds, or a second build tree); without it the tarball comes through apt
# from the deb-src twin of this machine's own Debian archive entry, with apt's
# own set-up left alone. Either way the tarball must match SHA256.
cmake_minimum_required(VERSION 3.25)

set(upstream lcdproc-0.5.9)
set(tarball_name lcdproc_0.5.9.orig.tar.gz)
set(headers server/drivers/lcd.h shared/report.h)

function(fail what)
  message(FATAL_ERROR "LCDd driver headers: ${what}\n"
                      "Build without the LCDd driver with -DZENTAK_LCDPROC=OFF, or give a "
                      "downloaded ${tarball_name} with -DZENTAK_LCDPROC_TARBALL=FILE.")
endfunction()

function(check_sum file)
  file(SHA256 "${file}" actual)
  if(NOT actual STREQUAL SHA256)
    fail("${file} has SHA-256 ${actual}, not the expected ${SHA256}; refusing to use it.")
  endif()
endfunction()

# The first Debian archive entry that apt already uses, as
# "[signed-by=KEYRING] URI SUITE": from deb822 .sources files or one-line lists.
function(debian_archive_entry out)
  file(GLOB sources /etc/apt/sources.list.d/*.sources)
  foreach(file ${sources})
    file(READ "${file}" text)
    string(REPLACE "\n\n" ";" stanzas "${text}")
    foreach(stanza IN LISTS stanzas)
      if(NOT stanza MATCHES "(^|\n)Types:[^\n]*deb" OR NOT stanza MATCHES "(^|\n)URIs:[ \t]*([^ \t\n]+)")
        continue()
      endif()
      set(uri "${CMAKE_MATCH_2}")
      if(NOT stanza MATCHES "(^|\n)Suites:[ \t]*([^ \t\n]+)")
        continue()
      endif()
      set(suite "${CMAKE_MATCH_2}")
      if(NOT stanza MATCHES "(^|\n)Components:[^\n]*main" OR suite MATCHES "security|updates")
        continue()
      endif()
      set(options "")
      if(stanza MATCHES "(^|\n)Signed-By:[ \t]*([^ \t\n]+)")
        set(options "[signed-by=${CMAKE_MATCH_2}] ")
      endif()
      set(${out} "${options}${uri} ${suite}" PARENT_SCOPE)
      return()
    endforeach()
  endforeach()
  file(GLOB lists /etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  foreach(file ${lists})
    file(STRINGS "${file}" lines REGEX "^[ \t]*deb[ \t]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*deb[ \t]+(\\[[^]]*\\][ \t]+)?([^ \t]+)[ \t]+([^ \t]+)[ \t].*main"
         AND NOT CMAKE_MATCH_3 MATCHES "security|updates")
        set(${out} "${CMAKE_MATCH_1}${CMAKE_MATCH_2} ${CMAKE_MATCH_3}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(fetch_with_apt dir)
  find_program(APT_GET apt-get)
  if(NOT APT_GET)
    fail("apt-get is not available to fetch Debian's lcdproc source package.")
  endif()
  debian_archive_entry(entry)
  if(entry STREQUAL "")
    fail("no Debian archive entry (deb URI SUITE main) in /etc/apt/sources.list(.d) to take "
         "the source package from.")
  endif()
  file(MAKE_DIRECTORY "${dir}/parts" "${dir}/lists/partial" "${dir}/cache/archives/partial")
  file(WRITE "${dir}/parts/lcdproc-source.list" "deb-src ${entry} main\n")
  set(apt_options -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=${dir}/parts
                  -o Dir::State::Lists=${dir}/lists -o Dir::Cache=${dir}/cache)
  message(STATUS "Fetching Debian's lcdproc source package (deb-src ${entry} main)")
  execute_process(COMMAND ${APT_GET} ${apt_options} -q update
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    fail("apt-get update for the deb-src entry failed:\n${log}")
  endif()
  # Only the upstream tarball is needed; where the Debian part of the source
  # package cannot be had, apt says so and fails, and the tarball is there.
  execute_process(COMMAND ${APT_GET} ${apt_options} -q source --download-only lcdproc
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT EXISTS "${dir}/${tarball_name}")
    fail("apt-get source --download-only lcdproc gave no ${tarball_name} (status ${status}):\n${log}")
  endif()
endfunction()

if(NOT DEST OR NOT SHA256)
  message(FATAL_ERROR "usage: cmake -DDEST=DIR -DSHA256=HASH [-DTARBALL=FILE] -P ${CMAKE_SCRIPT_MODE_FILE}")
endif()
set(download "${DEST}/download")
if(TARBALL)
  if(NOT EXISTS "${TARBALL}")
    fail("${TARBALL} does not exist.")
  endif()
  set(source "${TARBALL}")
else()
  set(source "${download}/${tarball_name}")
  if(NOT EXISTS "${source}")
    fetch_with_apt("${download}")
  endif()
endif()
check_sum("${source}")

set(unpacked "${DEST}/unpacked")
file(REMOVE_RECURSE "${unpacked}")
file(MAKE_DIRECTORY "${DEST}/include")
set(members)
foreach(header ${headers})
  list(APPEND members "${upstream}/${header}")
endforeach()
file(ARCHIVE_EXTRACT INPUT "${source}" DESTINATION "${unpacked}" PATTERNS ${members})
foreach(header ${headers})
  if(NOT EXISTS "${unpacked}/${upstream}/${header}")
    fail("${source} holds no ${upstream}/${header}.")
  endif()
  get_filename_component(name "${header}" NAME)
  file(COPY_FILE "${unpacked}/${upstream}/${header}" "${DEST}/include/${name}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${unpacked}")
