# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Fetches Debian's lcdproc source package and unpacks into DEST/include the
# files that tell LCDd's driver interface: server/drivers/lcd.h,
# shared/report.h and configure.ac (which sets the API version). Run by the
# check that compares them with lcdproc/lcdd_interface.h, never by the build:
#   cmake -DDEST=DIR -DSHA256=HASH [-DTARBALL=FILE] -P lcdproc-source.cmake
# TARBALL names a copy of lcdproc_0.5.9.orig.tar.gz already at hand; without
# it the tarball comes through apt from the deb-src twin of this machine's
# own Debian archive entry, with apt's own set-up left alone. Either way the
# tarball must match SHA256.
cmake_minimum_required(VERSION 3.25)

set(upstream lcdproc-0.5.9)
set(tarball_name lcdproc_0.5.9.orig.tar.gz)
set(headers server/drivers/lcd.h shared/report.h configure.ac)

function(fail what)
  message(FATAL_ERROR "Debian's lcdproc source: ${what}\n"
                      "Give a downloaded ${tarball_name} in the environment as "
                      "ZENTAK_LCDPROC_TARBALL=FILE, or add a Debian archive entry to apt's sources.")
endfunction()

function(check_sum file)
  file(SHA256 "${file}" actual)
  if(NOT actual STREQUAL SHA256)
    fail("${file} has SHA-256 ${actual}, not the expected ${SHA256}; refusing to use it.")
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/debian_archive_entry.cmake)

function(fetch_with_apt dir)
  find_program(APT_GET apt-get)
  if(NOT APT_GET)
    fail("apt-get is not available to fetch Debian's lcdproc source package.")
  endif()
  debian_archive_entry(entry /etc/apt)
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
