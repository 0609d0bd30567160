// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The default provider's own delay() and delayMicroseconds(), without its bus:
// its four bus calls are renamed out of the way here, so that null_bus.cpp
// stands in for the bus while the pauses stay exactly the shipped ones.
#define wiringPiI2CSetup i2cdev_setup_unused
#define wiringPiI2CRead i2cdev_read_unused
#define wiringPiI2CWrite i2cdev_write_unused
#define wiringPiI2CWriteReg8 i2cdev_write_reg8_unused
#include "bus/i2cdev.cpp"
