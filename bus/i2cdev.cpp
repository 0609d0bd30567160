// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// The default bus provider: Linux i2c-dev through libi2c's SMBus calls.
//
// Every failure comes back as -1 with errno set; nothing here prints or ends
// the process, so the caller decides what to tell the user.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <i2c/smbus.h>
}

#include "bus/default_device.h"
#include "bus/wiringpi.h"

namespace {

// libi2c returns a negative errno; wiringPi's calls return -1 and set errno.
int as_wiringpi(int result) {
    if (result >= 0) return result;
    errno = -result;
    return -1;
}

// Closes fd and gives -1 with the errno that was set before.
int close_failed(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// Never standard input, output or error, even when the program was started
// with them closed: its output must not reach the bus. Opening again rather
// than duplicating keeps the descriptor one that open() gave, which is what
// a preload library that serves the device (the emulated module) sees.
int open_above_standard_streams(const char *device) {
    int low[STDERR_FILENO + 1];
    int count = 0;
    int fd = open(device, O_RDWR | O_CLOEXEC);
    while (fd >= 0 && fd <= STDERR_FILENO) {
        low[count++] = fd;
        fd = open(device, O_RDWR | O_CLOEXEC);
    }
    const int error = errno;
    while (count > 0) close(low[--count]);
    errno = error;
    return fd;
}

}  // namespace

extern "C" int wiringPiI2CSetupInterface(const char *device, int devId) {
    const int fd = open_above_standard_streams(device);
    if (fd < 0) return -1;
    if (ioctl(fd, I2C_SLAVE, devId) < 0) return close_failed(fd);
    return fd;
}

extern "C" int wiringPiI2CSetup(const int devId) {
    return wiringPiI2CSetupInterface(zentak_bus::default_device(), devId);
}

extern "C" int wiringPiI2CRead(int fd) { return as_wiringpi(i2c_smbus_read_byte(fd)); }

extern "C" int wiringPiI2CWrite(int fd, int data) {
    return as_wiringpi(i2c_smbus_write_byte(fd, static_cast<__u8>(data)));
}

extern "C" int wiringPiI2CWriteReg8(int fd, int reg, int data) {
    return as_wiringpi(
        i2c_smbus_write_byte_data(fd, static_cast<__u8>(reg), static_cast<__u8>(data)));
}
