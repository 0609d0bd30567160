# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Programs built from the library's sources on a provider of the seven bus calls
# other than the one it ships with: the recorder, the emulated module, a bus
# that answers at once, the default provider on a device that is no bus.
#
#   zentak_tool_on_provider(<target> <tool> [PROVIDER <library>...] [SOURCES <file>...])
#
# builds <target> from tools/<tool>.cpp, the tools' start-up and the library's
# operations, with the provider's libraries and sources in place of the bus.
function(zentak_tool_on_provider target tool)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PROVIDER;SOURCES")
  if(NOT arg_PROVIDER AND NOT arg_SOURCES)
    message(FATAL_ERROR "zentak_tool_on_provider(${target} ${tool}): no PROVIDER or SOURCES")
  endif()
  add_executable(${target} ${PROJECT_SOURCE_DIR}/tools/${tool}.cpp ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE zentak_objects zentak_startup ${arg_PROVIDER}
                        zentak_warnings)
endfunction()
