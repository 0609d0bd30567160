# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# debian/libzentak1.symbols lists exactly the names of zentak/zentak.symbols,
# in the library's version node, so that an operation added to the library
# is added to the package's ABI in the same change (the package build's
# dpkg-gensymbols fails on any difference, but only in the install stage).
# cmake -DSYMBOLS=zentak/zentak.symbols -DDEBIAN=debian/libzentak1.symbols
#       -DNODE=ZENTAK_1 -P check_debian_symbols.cmake
file(STRINGS ${SYMBOLS} exported REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
list(APPEND exported ${NODE})
list(SORT exported)

file(STRINGS ${DEBIAN} lines REGEX "^ ")
set(packaged)
set(elsewhere)
foreach(line ${lines})
  if(line MATCHES "^ ([A-Za-z_][A-Za-z0-9_]*)@${NODE} ")
    list(APPEND packaged ${CMAKE_MATCH_1})
  else()
    list(APPEND elsewhere "${line}")
  endif()
endforeach()
list(SORT packaged)

set(extra ${packaged})
list(REMOVE_ITEM extra ${exported})
set(missing ${exported})
list(REMOVE_ITEM missing ${packaged})
if(extra OR missing OR elsewhere)
  message(FATAL_ERROR "${DEBIAN} does not match ${SYMBOLS}:\n"
                      "  missing there: ${missing}\n  not exported: ${extra}\n"
                      "  not in the version node ${NODE}: ${elsewhere}")
endif()
message(STATUS "debian/libzentak1.symbols: the ${NODE} names of zentak.symbols, no more")
