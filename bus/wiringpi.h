// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// The bus and timing calls that the zentak library is built on.
//
// They carry wiringPi's own C signatures and C linkage, so the library links
// unchanged against any object that defines them: the i2c-dev provider in this
// folder, an installed wiringPi, or a test provider.
#ifndef ZENTAK_BUS_WIRINGPI_H
#define ZENTAK_BUS_WIRINGPI_H

#ifdef __cplusplus
extern "C" {
#endif

// Opens the bus connection to the device at a 7-bit address; returns the
// handle, or -1 with errno set.
int wiringPiI2CSetup(const int devId);

// As wiringPiI2CSetup, on the named bus device (e.g. "/dev/i2c-3").
int wiringPiI2CSetupInterface(const char *device, int devId);

// SMBus receive byte: the byte in the low 8 bits, or -1 with errno set.
int wiringPiI2CRead(int fd);

// SMBus send byte: 0, or -1 with errno set.
int wiringPiI2CWrite(int fd, int data);

// SMBus write byte data (command, then value): 0, or -1 with errno set.
int wiringPiI2CWriteReg8(int fd, int reg, int data);

// Block the calling thread for at least the given milliseconds / microseconds.
void delay(unsigned int howLong);
void delayMicroseconds(unsigned int howLong);

#ifdef __cplusplus
}
#endif

#endif
