# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Where a daemon's systemd units and udev rules go, for every folder that
# installs one, and zentak_install_units() to install a daemon's units.
include_guard(GLOBAL)

# A system service and a udev rule only work from the system's own folders;
# under any other prefix (a staging tree, /opt) they go below it, to be copied.
find_package(PkgConfig QUIET)
set(unit_dir lib/systemd/system)
set(rules_dir lib/udev/rules.d)
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  set(unit_dir /lib/systemd/system)
  set(rules_dir /lib/udev/rules.d)
  if(PKG_CONFIG_FOUND)
    pkg_get_variable(systemd_unit_dir systemd systemdsystemunitdir)
    pkg_get_variable(udev_dir udev udevdir)
    if(systemd_unit_dir)
      set(unit_dir ${systemd_unit_dir})
    endif()
    if(udev_dir)
      set(rules_dir ${udev_dir}/rules.d)
    endif()
  endif()
endif()
set(ZENTAK_SYSTEMD_UNIT_DIR ${unit_dir} CACHE PATH "Where the daemons' systemd units go")
set(ZENTAK_UDEV_RULES_DIR ${rules_dir} CACHE PATH "Where zentak_keyd's udev rule goes")
unset(unit_dir)
unset(rules_dir)

# zentak_install_units(PROGRAM <name> PATH_VARIABLE <var> COMPONENT <c> UNITS <x.service.in>...)
# Each unit names the daemon where it is installed (@<var>@), which
# `cmake --install --prefix` may choose after configuring: it is made again
# at install time. The build tree's copy (the folder's binary dir, without
# ".in") is for the units' checks.
function(zentak_install_units)
  cmake_parse_arguments(arg "" "PROGRAM;PATH_VARIABLE;COMPONENT" "UNITS" ${ARGN})
  set(${arg_PATH_VARIABLE} ${CMAKE_INSTALL_FULL_SBINDIR}/${arg_PROGRAM})
  if(IS_ABSOLUTE ${CMAKE_INSTALL_SBINDIR})
    set(installed_daemon ${CMAKE_INSTALL_SBINDIR}/${arg_PROGRAM})
  else()
    set(installed_daemon "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SBINDIR}/${arg_PROGRAM}")
  endif()
  set(code "set(${arg_PATH_VARIABLE} \"${installed_daemon}\")")
  set(installed_units)
  foreach(unit_in IN LISTS arg_UNITS)
    string(REGEX REPLACE "\\.in$" "" unit ${unit_in})
    configure_file(${unit_in} ${CMAKE_CURRENT_BINARY_DIR}/${unit} @ONLY)
    set(installed ${CMAKE_CURRENT_BINARY_DIR}/install/${unit})
    string(APPEND code "\nconfigure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/${unit_in}\" \"${installed}\" @ONLY)")
    list(APPEND installed_units ${installed})
  endforeach()
  install(CODE "${code}" COMPONENT ${arg_COMPONENT})
  install(FILES ${installed_units} DESTINATION ${ZENTAK_SYSTEMD_UNIT_DIR} COMPONENT ${arg_COMPONENT})
endfunction()
