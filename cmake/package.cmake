# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# The Debian package: `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (so the library goes to the multiarch directory).
# The package zentak holds the library, its development files, the tools and
# the man pages, zentak-emu the emulator; their run-time dependencies come
# from dpkg-shlibdeps (dpkg-dev).
set(CPACK_PACKAGE_NAME zentak)
set(CPACK_PACKAGE_VENDOR "zentak project")
set(CPACK_PACKAGE_CONTACT "zentak developers <zentak@localhost>")
set(CPACK_PACKAGE_DESCRIPTION "The zentak library drives the zentak keypad-display module on an I2C bus
(Linux i2c-dev). zentak_tune shows the keypad's channel readings for tuning;
zentak_lcd writes a message on the display and lists the waiting keys.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# cpack asks dpkg for the architecture, which is the build machine's.
if(CMAKE_CROSSCOMPILING)
  set(ZENTAK_DEB_ARCHITECTURES aarch64-linux-gnu=arm64 arm-linux-gnueabihf=armhf
      x86_64-linux-gnu=amd64 i386-linux-gnu=i386)
  foreach(pair ${ZENTAK_DEB_ARCHITECTURES})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 triplet)
    if(triplet STREQUAL CMAKE_LIBRARY_ARCHITECTURE)
      list(GET pair 1 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    endif()
  endforeach()
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools need the package's own libzentak.so.1; dpkg-shlibdeps finds it here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_CURRENT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Linking the static library needs libi2c's development files.
if(ZENTAK_BUS STREQUAL "i2cdev")
  set(CPACK_DEBIAN_ZENTAK_PACKAGE_SUGGESTS "libi2c-dev, pkg-config")
endif()

# zentak_emu goes in a package of its own, zentak-emu, so that the board's
# package does not bring umockdev along. umockdev holds the preload library
# that zentak_emu puts in front of the program; dpkg-shlibdeps cannot see it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL zentak)
set(CPACK_DEBIAN_ZENTAK_PACKAGE_NAME zentak)
if(TARGET zentak_emu)
  list(APPEND CPACK_COMPONENTS_ALL emulator)
  set(CPACK_DEBIAN_EMULATOR_PACKAGE_NAME zentak-emu)
  set(CPACK_DEBIAN_EMULATOR_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_EMULATOR_PACKAGE_DEPENDS umockdev)
  set(CPACK_DEBIAN_EMULATOR_PACKAGE_RECOMMENDS zentak)
  set(CPACK_COMPONENT_EMULATOR_DESCRIPTION "Emulated zentak keypad-display module
zentak_emu runs a program that uses the zentak module (the zentak tools, or one
of your own on libzentak) against an emulated module instead of the hardware,
and then shows what the module's display, key buffer and settings hold.")
endif()
# Each description's first line is its package's summary. cpack puts the
# project's summary in front of both unless it is left at cpack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_COMPONENT_ZENTAK_DESCRIPTION "${PROJECT_DESCRIPTION}
${CPACK_PACKAGE_DESCRIPTION}")

include(CPack)
