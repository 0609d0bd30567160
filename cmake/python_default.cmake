# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Sets zentak_python_default: the Python module is built by default where
# pybind11 and Python's headers are installed, but not for cross builds nor
# instrumented ones (a sanitizer runtime cannot be loaded into the
# interpreter).
set(zentak_python_default OFF)
if(NOT CMAKE_CROSSCOMPILING AND NOT ZENTAK_SANITIZE)
  # The system's interpreter, whose dist-packages the module is installed
  # into, ahead of any other on PATH (pyenv, a virtualenv);
  # -DPython3_EXECUTABLE=... chooses another.
  if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
  endif()
  find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
  # Only with Python found first: pybind11's own search for it fails hard.
  if(Python3_FOUND)
    find_package(pybind11 CONFIG QUIET)
    set(zentak_python_default ${pybind11_FOUND})
  endif()
endif()
