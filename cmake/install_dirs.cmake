# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Where `cmake --install` puts things (GNUInstallDirs), for every folder; and
# zentak_install_rpath(<target> <folder>) for a program or module installed
# in <folder> (relative to the prefix) that links libzentak.

# GNUInstallDirs gives a Debian system prefix its multiarch library folder
# only in a native build; a cross build for the board gets it too. A folder
# given on the command line (as dh_auto_configure does) is left as it is: a
# cache type set here would make that relative path absolute.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$"
   AND EXISTS /etc/debian_version AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zentak)

# Programs installed under a prefix whose library directory the loader does
# not search (/opt/zentak, a staging tree) still find libzentak.so.1 from
# where they lie. Nothing is added where the library lands in a system
# directory, as in the Debian packages.
function(zentak_install_rpath target folder)
  if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    return()
  endif()
  if(IS_ABSOLUTE "${folder}")
    set(from "${folder}")
  else()
    set(from "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  file(RELATIVE_PATH to_lib "${from}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  string(REGEX REPLACE "/$" "" to_lib "${to_lib}")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
endfunction()
