# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# What the libraries let a program see: exactly the names in
# zentak/zentak.symbols. The shared library gets a version script made from
# the list; the static library is one relocatable object in which every
# other global (the provider's delay, wiringPiI2CRead, ...) is made local, so
# a program's own function of that name neither replaces the library's nor
# clashes with it.
# Sets ZENTAK_VERSION_SCRIPT; zentak_static_object(OUTPUT OBJECTS...) makes
# the static library's object.
set(ZENTAK_SYMBOLS_FILE ${PROJECT_SOURCE_DIR}/zentak/zentak.symbols)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZENTAK_SYMBOLS_FILE})
file(STRINGS ${ZENTAK_SYMBOLS_FILE} ZENTAK_SYMBOLS REGEX "^[A-Za-z_][A-Za-z0-9_]*$")

set(ZENTAK_VERSION_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/libzentak.map)
list(JOIN ZENTAK_SYMBOLS ";\n    " zentak_globals)
file(CONFIGURE OUTPUT ${ZENTAK_VERSION_SCRIPT} CONTENT
"/* Made from zentak/zentak.symbols. */
ZENTAK_${PROJECT_VERSION_MAJOR} {
  global:
    ${zentak_globals};
  local:
    *;
};
")
set(ZENTAK_KEEP_GLOBALS ${CMAKE_CURRENT_BINARY_DIR}/zentak.keep-globals)
list(JOIN ZENTAK_SYMBOLS "\n" zentak_keep)
file(CONFIGURE OUTPUT ${ZENTAK_KEEP_GLOBALS} CONTENT "${zentak_keep}\n")

if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "objcopy not found (binutils): the static library needs it")
endif()

function(zentak_static_object output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DOBJCOPY=${CMAKE_OBJCOPY} -DNM=${CMAKE_NM}
            -DKEEP=${ZENTAK_KEEP_GLOBALS} -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/static_object.cmake ${ARGN}
    DEPENDS ${ARGN} ${ZENTAK_KEEP_GLOBALS} ${PROJECT_SOURCE_DIR}/cmake/static_object.cmake
    COMMAND_EXPAND_LISTS VERBATIM
    COMMENT "One object for the static library, exporting only the library's interface")
endfunction()
