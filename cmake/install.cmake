# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# How the library is installed: the libraries, the headers, a CMake package
# (find_package(zentak)), zentak.pc and the examples, in the component
# "zentak". Each other folder installs its own programs; the Debian packages
# (debian/) split the one tree by the debian/*.install files.

include(CMakePackageConfigHelpers)
set(ZENTAK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zentak)

install(TARGETS zentak EXPORT zentakTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zentak_static EXPORT zentakStaticTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set_target_properties(zentak_static PROPERTIES EXPORT_NAME zentak_static)
# Only the library's own headers, C and the C++ interface over it:
# bus/wiringpi.h is how the library reaches the bus, chosen when it is built,
# and no part of what a program calls.
install(FILES ${PROJECT_SOURCE_DIR}/zentak/zentak.h ${PROJECT_SOURCE_DIR}/zentak/zentak.hpp
  ${PROJECT_SOURCE_DIR}/zentak/compound.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentak)

# The CMake package: zentak::zentak always, zentak::zentak_static where libi2c
# can be linked (it needs -li2c, from libi2c-dev).
install(EXPORT zentakTargets NAMESPACE zentak:: DESTINATION ${ZENTAK_CMAKE_DIR})
install(EXPORT zentakStaticTargets NAMESPACE zentak:: DESTINATION ${ZENTAK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zentakConfig.cmake.in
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
configure_file(${PROJECT_SOURCE_DIR}/cmake/zentak.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zentak.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zentak.pc DESTINATION ${ZENTAK_PC_DIR})

# The examples zentak(3) points at, as sources that build on their own against
# the installed library (cmake -S examples).
set(examples ${PROJECT_SOURCE_DIR}/examples)
install(FILES ${examples}/CMakeLists.txt ${examples}/hello.c ${examples}/keys.cpp ${examples}/bargraph.cpp
  ${examples}/cpp_module.cpp DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
