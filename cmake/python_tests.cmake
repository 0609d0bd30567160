# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Python tests of every folder import their shared support (zentak_testing,
# tests/support/python: not installed, not shipped) from the source tree:
#   zentak_python_tests(<test>... [ZENTAK_MODULE])
# puts it on the tests' PYTHONPATH, and with ZENTAK_MODULE the build's zentak
# module before it; no bytecode is written into the source tree.
set(ZENTAK_PYTHON_TEST_SUPPORT ${PROJECT_SOURCE_DIR}/tests/support/python)
function(zentak_python_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "ZENTAK_MODULE" "" "")
  set(changes "PYTHONPATH=path_list_prepend:${ZENTAK_PYTHON_TEST_SUPPORT}" "PYTHONDONTWRITEBYTECODE=set:1")
  if(arg_ZENTAK_MODULE)
    list(APPEND changes "PYTHONPATH=path_list_prepend:${PROJECT_BINARY_DIR}/python")
  endif()
  set_property(TEST ${arg_UNPARSED_ARGUMENTS} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${changes})
endfunction()
