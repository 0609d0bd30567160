# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# What `cmake --install` puts where: the libraries, the header, the tools,
# their man pages, a CMake package (find_package(zentak)), zentak.pc and the
# examples; all in the component "zentak", and zentak_emu in "emulator". The
# Debian packages (debian/) split this one tree by the debian/*.install files.

# GNUInstallDirs gives a Debian system prefix its multiarch library folder
# only in a native build; a cross build for the board gets it too. A folder
# given on the command line (as dh_auto_configure does) is left as it is: a
# cache type set here would make that relative path absolute.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$"
   AND EXISTS /etc/debian_version AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zentak)

set(ZENTAK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zentak)

# Tools installed under a prefix whose library directory the loader does not
# search (/opt/zentak, a staging tree) still find libzentak.so.1 beside them.
# Nothing is added where the library lands in a system directory, as in the
# Debian packages.
set(ZENTAK_FULL_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
if(NOT ZENTAK_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  file(RELATIVE_PATH ZENTAK_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${ZENTAK_FULL_LIBDIR})
  set_target_properties(zentak_tune zentak_lcd PROPERTIES INSTALL_RPATH "$ORIGIN/${ZENTAK_BIN_TO_LIB}")
endif()

install(TARGETS zentak EXPORT zentakTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zentak_static EXPORT zentakStaticTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set_target_properties(zentak_static PROPERTIES EXPORT_NAME zentak_static)
install(TARGETS zentak_tune zentak_lcd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The emulated module, to try the tools and one's own programs without
# hardware; it needs umockdev at run time.
if(TARGET zentak_emu)
  install(TARGETS zentak_emu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT emulator)
endif()

# Only the library's own headers, C and the C++ interface over it:
# bus/wiringpi.h is how the library reaches the bus, chosen when it is built,
# and no part of what a program calls.
install(FILES zentak/zentak.h zentak/zentak.hpp zentak/compound.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentak)

# Man pages, compressed as Debian installs them; man reads either form.
set(ZENTAK_MAN_PAGES docs/zentak_tune.1 docs/zentak_lcd.1 docs/zentak.1 docs/zentak.3)
if(TARGET zentak_emu)
  list(APPEND ZENTAK_MAN_PAGES docs/zentak_emu.1)
endif()
set(ZENTAK_MAN_GZ)
foreach(page ${ZENTAK_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${page} > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/${page} VERBATIM)
  list(APPEND ZENTAK_MAN_GZ ${gz})
  # Each page goes in the package of what it describes.
  if(name STREQUAL "zentak_emu.1")
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT emulator)
  else()
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()
add_custom_target(zentak_man ALL DEPENDS ${ZENTAK_MAN_GZ})

# The CMake package: zentak::zentak always, zentak::zentak_static where libi2c
# can be linked (it needs -li2c, from libi2c-dev).
install(EXPORT zentakTargets NAMESPACE zentak:: DESTINATION ${ZENTAK_CMAKE_DIR})
install(EXPORT zentakStaticTargets NAMESPACE zentak:: DESTINATION ${ZENTAK_CMAKE_DIR})
configure_package_config_file(cmake/zentakConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zentakConfig.cmake INSTALL_DESTINATION ${ZENTAK_CMAKE_DIR})
# The soname's number is the major version: the same major stays compatible.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zentakConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zentakConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/zentakConfigVersion.cmake DESTINATION ${ZENTAK_CMAKE_DIR})

# zentak.pc finds its prefix from where it lies, so that an install with
# --prefix or DESTDIR, or a tree unpacked elsewhere, still gives right paths.
set(ZENTAK_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(ZENTAK_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH up /${ZENTAK_PC_DIR} /)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(ZENTAK_PC_PREFIX "\${pcfiledir}/${up}")
endif()
if(ZENTAK_BUS STREQUAL "i2cdev")
  set(ZENTAK_PC_LIBS_PRIVATE "-li2c")
else()
  set(ZENTAK_PC_LIBS_PRIVATE "-lwiringPi")
endif()
configure_file(cmake/zentak.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zentak.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zentak.pc DESTINATION ${ZENTAK_PC_DIR})

# The examples zentak(3) points at, as sources that build on their own against
# the installed library (cmake -S examples).
install(FILES examples/CMakeLists.txt examples/hello.c examples/keys.cpp examples/bargraph.cpp
  examples/cpp_module.cpp
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
