# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# The libraries export exactly the interface: the names in zentak.symbols,
# which are exactly the functions that zentak.h declares. A name exported by
# mistake (a helper, the provider's delay) or one missing fails.
# cmake -DNM=nm -DSHARED=libzentak.so -DSTATIC=libzentak.a
#       -DSYMBOLS=zentak/zentak.symbols -DHEADER=zentak/zentak.h -P check_exports.cmake
file(STRINGS ${SYMBOLS} listed REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
list(SORT listed)

# The header's C functions: every "type name(" line between extern "C" and
# its closing brace.
file(READ ${HEADER} header)
string(REGEX REPLACE ".*extern \"C\" {" "" header "${header}")
string(REGEX REPLACE "#ifdef __cplusplus\n}.*" "" header "${header}")
string(REGEX MATCHALL "\n(const )?[a-z_0-9]+[ *]+[A-Za-z_0-9]+\\(" declarations "${header}")
set(declared)
foreach(declaration ${declarations})
  string(REGEX REPLACE ".*[ *]([A-Za-z_0-9]+)\\($" "\\1" name "${declaration}")
  list(APPEND declared ${name})
endforeach()
list(SORT declared)

set(failed FALSE)
function(compare what expected actual)
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  if(extra OR missing)
    message(SEND_ERROR "${what}:\n  not in the list: ${extra}\n  missing: ${missing}")
  else()
    list(LENGTH actual count)
    message(STATUS "ok: ${what}: the ${count} names of the list")
  endif()
endfunction()

compare("zentak.h declares" "${listed}" "${declared}")

foreach(kind SHARED STATIC)
  if(kind STREQUAL SHARED)
    set(options -D --defined-only)
  else()
    set(options --defined-only)
  endif()
  execute_process(COMMAND ${NM} ${options} --format=posix ${${kind}}
    OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${${kind}} failed")
  endif()
  # Global symbols of code and data; the version node itself is an A.
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_.@]* [TDBRVWGSu] " globals "${table}")
  set(exported)
  foreach(line ${globals})
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[@ ].*" "" name "${line}")
    list(APPEND exported ${name})
  endforeach()
  list(REMOVE_DUPLICATES exported)
  list(SORT exported)
  compare("${${kind}} exports" "${listed}" "${exported}")
endforeach()
