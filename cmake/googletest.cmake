# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# GoogleTest for every folder of tests, from Debian's googletest packages.
# A native build without the sanitizers links the static libraries that
# libgtest-dev ships, when they are the version of the sources in
# /usr/src/googletest (the same code, compiled once by Debian rather than in
# every build tree); a cross build (no such library for the target here), a
# sanitizer build (GoogleTest instrumented too) or a different version
# compiles those sources in the tree.
# Gives GTest::gtest and GTest::gtest_main, and zentak_add_gtest().
set(ZENTAK_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${ZENTAK_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are not in ${ZENTAK_GTEST_SOURCE_DIR}: install the "
                      "googletest package (scripts/packages/test.txt), or build without the tests: "
                      "-DBUILD_TESTING=OFF")
endif()
file(STRINGS ${ZENTAK_GTEST_SOURCE_DIR}/CMakeLists.txt zentak_gtest_version
     REGEX "^set\\(GOOGLETEST_VERSION [0-9.]+\\)")
string(REGEX REPLACE "^set\\(GOOGLETEST_VERSION ([0-9.]+)\\)" "\\1" zentak_gtest_version
       "${zentak_gtest_version}")
if(NOT CMAKE_CROSSCOMPILING AND NOT ZENTAK_SANITIZE AND zentak_gtest_version)
  find_package(GTest ${zentak_gtest_version} EXACT CONFIG QUIET)
endif()
if(GTest_FOUND)
  message(STATUS "GoogleTest ${GTest_VERSION}: Debian's static libraries (libgtest-dev)")
else()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # SYSTEM: its headers are not ours to warn about.
  add_subdirectory(${ZENTAK_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest_main)  # GoogleTest 1.12 names them itself
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
include(GoogleTest)

# A GoogleTest program and its tests, found by running it before the tests run:
#   zentak_add_gtest(<target> <source>...
#                    [LINK <library>...]     linked privately, besides gtest_main
#                    [DEFINE <NAME=value>...] compile definitions
#                    [TMPDIR]                TEST_TMPDIR: this folder's build folder
#                    [EMU]                   EMU: zentak_emu's path
#                    [NORETRY]               ZENTAK_RETRY=0: the library makes each
#                                            exchange once, as the failure tables
#                                            of the bare exchanges have it
#                    [PREFIX <prefix>]       before each test's name
#                    [TIMEOUT <seconds>] [LABEL <label>])
function(zentak_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TMPDIR;EMU;NORETRY" "PREFIX;TIMEOUT;LABEL;FILTER" "LINK;DEFINE")
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  # A test source reads GoogleTest's headers, about a second of a compile, and
  # most of the rest is GoogleTest's templates: with ZENTAK_UNITY_TESTS several
  # sources share one compile (so their file-local names must differ). A build
  # without it (the default, the Debian build, the static analysis) still
  # compiles each source alone and so finds a missing #include.
  if(ZENTAK_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  endif()
  target_link_libraries(${target} PRIVATE ${arg_LINK} zentak_warnings GTest::gtest_main)
  set(definitions ${arg_DEFINE})
  if(arg_TMPDIR)
    list(APPEND definitions TEST_TMPDIR="${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(arg_EMU)
    list(APPEND definitions EMU="$<TARGET_FILE:zentak_emu>")
  endif()
  if(definitions)
    target_compile_definitions(${target} PRIVATE ${definitions})
  endif()
  set(discover DISCOVERY_MODE PRE_TEST)
  if(arg_PREFIX)
    list(APPEND discover TEST_PREFIX ${arg_PREFIX})
  endif()
  if(arg_FILTER)
    list(APPEND discover TEST_FILTER ${arg_FILTER})
  endif()
  set(properties)
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_LABEL)
    list(APPEND properties LABELS ${arg_LABEL})
  endif()
  if(arg_NORETRY)
    list(APPEND properties ENVIRONMENT ZENTAK_RETRY=0)
  endif()
  if(properties)
    list(APPEND discover PROPERTIES ${properties})
  endif()
  gtest_discover_tests(${target} ${discover})
endfunction()
