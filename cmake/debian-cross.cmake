# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# What both ARM toolchain files share: Debian's cross compiler for
# CROSS_TRIPLET, the target's libraries from Debian's multiarch packages, and
# CROSS_QEMU (qemu-user) to run the target's programs, since the host runs none
# by itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)

# The cross toolchain's own tree, and / for the multiarch directories of the
# target's packages (/usr/lib/${CROSS_TRIPLET}, /usr/include).
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs run on the multiarch C library (libc6:ARCH), its
# dynamic loader with it. Not the cross tree's (-L /usr/${CROSS_TRIPLET}): that
# loader is an older build than the multiarch libc.so.6 it then loads, and
# the two disagree on the loader's own data (a forked child walked a list of
# thread stacks it misread, for ever).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU})
