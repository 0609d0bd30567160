# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Which provider of the seven bus calls the shipped library links.
# Sets ZENTAK_BUS_SOURCES, ZENTAK_BUS_LIBRARIES and ZENTAK_BUS_DEFINITIONS,
# the imported target zentak::i2c (seen by every folder) for i2cdev,
# and the target zentak_tool_pauses: the provider's delay() and
# delayMicroseconds() for programs that pause as the library does (the
# library exports neither).
if(ZENTAK_BUS STREQUAL "i2cdev")
  find_path(I2C_INCLUDE_DIR i2c/smbus.h)
  find_library(I2C_LIBRARY i2c)
  if(NOT I2C_INCLUDE_DIR OR NOT I2C_LIBRARY)
    message(FATAL_ERROR "libi2c not found: install the libi2c-dev package (apt-get install libi2c-dev), "
                        "or choose -DZENTAK_BUS=wiringpi")
  endif()
  add_library(zentak::i2c UNKNOWN IMPORTED GLOBAL)
  set_target_properties(zentak::i2c PROPERTIES IMPORTED_LOCATION "${I2C_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${I2C_INCLUDE_DIR}")
  # The pauses in an object of their own, which the benchmarks link without the bus.
  add_library(zentak_pauses OBJECT ${PROJECT_SOURCE_DIR}/bus/pauses.cpp)
  set_target_properties(zentak_pauses PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(zentak_pauses PUBLIC zentak_source_root PRIVATE zentak_warnings)
  set(ZENTAK_BUS_SOURCES ${PROJECT_SOURCE_DIR}/bus/i2cdev.cpp ${PROJECT_SOURCE_DIR}/bus/pauses.cpp)
  set(ZENTAK_BUS_LIBRARIES zentak::i2c)
  if(ZENTAK_I2C_DEVICE)
    set(ZENTAK_BUS_DEFINITIONS "ZENTAK_I2C_DEVICE=\"${ZENTAK_I2C_DEVICE}\"")
  endif()
  add_library(zentak_tool_pauses STATIC $<TARGET_OBJECTS:zentak_pauses>)
  target_link_libraries(zentak_tool_pauses PUBLIC zentak_source_root)
elseif(ZENTAK_BUS STREQUAL "wiringpi")
  find_path(WIRINGPI_INCLUDE_DIR wiringPiI2C.h)
  find_library(WIRINGPI_LIBRARY wiringPi)
  if(NOT WIRINGPI_LIBRARY)
    message(FATAL_ERROR "ZENTAK_BUS=wiringpi, but no wiringPi library was found: install wiringPi "
                        "on the board (libwiringPi.so and its headers) or build with -DZENTAK_BUS=i2cdev")
  endif()
  set(ZENTAK_BUS_SOURCES)
  set(ZENTAK_BUS_LIBRARIES ${WIRINGPI_LIBRARY})
  add_library(zentak_tool_pauses INTERFACE)
  target_link_libraries(zentak_tool_pauses INTERFACE ${WIRINGPI_LIBRARY})
else()
  message(FATAL_ERROR "ZENTAK_BUS must be i2cdev or wiringpi, not '${ZENTAK_BUS}'")
endif()
