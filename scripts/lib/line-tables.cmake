# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# The CI stages' build flags (cmake -C scripts/lib/line-tables.cmake): the
# default RelWithDebInfo build with line tables only (-g1) rather than full
# debug information. GCC makes the same code with either; what is left out
# (variables and types for a debugger) no stage reads, while valgrind, the
# sanitizers and backtraces still name file and line. It takes about a
# quarter off every compile. The stages that share stage 10's objects
# through the compiler cache all configure with it.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of a RelWithDebInfo build")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of a RelWithDebInfo build")
# The test programs from unity files (ZENTAK_UNITY_TESTS): a third off the
# build of the tests. The static analysis (stage 52) and the Debian build
# compile each source alone, so a missing #include is still found.
set(ZENTAK_UNITY_TESTS ON CACHE BOOL "Compile each test program from a few unity files")
