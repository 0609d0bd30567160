# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Which Debian archive entry the check of LCDd's interface takes lcdproc's
# source from, for each way apt's sources can be written:
#   cmake -DWORK=DIR -P archive_entry_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/debian_archive_entry.cmake)

set(keyring /usr/share/keyrings/debian-archive-keyring.gpg)
set(deb822_debian "Types: deb
# a snapshot of the archive
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: ${keyring}

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: ${keyring}
")
set(deb822_security_first "Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main

Types: deb deb-src
URIs: http://ftp.example.org/debian
Suites: bookworm
Components: main contrib non-free-firmware
")
set(deb822_no_main "Types: deb
URIs: https://deb.nodesource.com/node_20.x
Suites: nodistro
Components: mainline
")
set(one_line "deb http://deb.debian.org/debian bookworm main non-free-firmware
deb-src http://deb.debian.org/debian bookworm main non-free-firmware

deb http://deb.debian.org/debian-security/ bookworm-security main non-free-firmware
deb http://deb.debian.org/debian bookworm-updates main non-free-firmware
")
set(one_line_updates_first "# deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_]/ bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://security.debian.org/debian-security bookworm-security main
deb http://deb.debian.org/debian bookworm contrib main
")
set(one_line_signed "deb [arch=arm64 signed-by=${keyring}] http://deb.debian.org/debian bookworm main
")
set(security_only "deb http://security.debian.org/debian-security bookworm-security main
")
set(updates_only "deb http://deb.debian.org/debian bookworm-updates main
")
set(third_party_only "deb http://archive.raspberrypi.com/debian/ bookworm ui
")

# case name | file under the apt folder | its text | the entry expected
set(cases
  "deb822 with security beside it|sources.list.d/debian.sources|deb822_debian|[signed-by=${keyring}] http://deb.debian.org/debian bookworm"
  "deb822 with security first|sources.list.d/debian.sources|deb822_security_first|http://ftp.example.org/debian bookworm"
  "deb822 with no main component|sources.list.d/node.sources|deb822_no_main|"
  "one-line sources.list|sources.list|one_line|http://deb.debian.org/debian bookworm"
  "one-line with updates first|sources.list|one_line_updates_first|http://deb.debian.org/debian bookworm"
  "one-line with [signed-by=...]|sources.list.d/debian.list|one_line_signed|[arch=arm64 signed-by=${keyring}] http://deb.debian.org/debian bookworm"
  "security only|sources.list|security_only|"
  "updates only|sources.list|updates_only|"
  "no main component in one-line list|sources.list|third_party_only|")

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 text)
  list(LENGTH fields count)
  set(expected "")
  if(count GREATER 3)
    list(GET fields 3 expected)
  endif()
  set(apt "${WORK}/apt")
  file(REMOVE_RECURSE "${apt}")
  file(MAKE_DIRECTORY "${apt}/sources.list.d")
  file(WRITE "${apt}/${file}" "${${text}}")
  debian_archive_entry(entry "${apt}")
  if(entry STREQUAL expected)
    message(STATUS "ok: ${name}: '${entry}'")
  else()
    message(STATUS "FAILED: ${name}: '${entry}', expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} of the cases gave the wrong entry")
endif()
