# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# What every target of the tree builds with.

if(ZENTAK_SANITIZE)
  # Any report ends the program with a failure, so a test that meets one fails.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(zentak_warnings INTERFACE)
target_compile_options(zentak_warnings INTERFACE -Wall -Wextra -Wshadow -Wformat=2
                       $<$<BOOL:${ZENTAK_WERROR}>:-Werror>)

# Includes as "zentak/zentak.h", "tests/support/process.h": the source root,
# for every target of the tree that links this.
add_library(zentak_source_root INTERFACE)
target_include_directories(zentak_source_root INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)

# A folder of tests: in the default build unless ZENTAK_TESTS_IN_ALL is OFF,
# when its programs are built only by name (or as what another target needs).
# A macro, so that the folder's scope is the caller's as with add_subdirectory.
macro(zentak_add_tests folder)
  if(ZENTAK_TESTS_IN_ALL)
    add_subdirectory(${folder})
  else()
    add_subdirectory(${folder} EXCLUDE_FROM_ALL)
  endif()
endmacro()
