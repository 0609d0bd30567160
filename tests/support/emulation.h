// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What a test can tell about the emulator it runs under, if any.
#ifndef ZENTAK_TESTS_EMULATION_H
#define ZENTAK_TESTS_EMULATION_H

#include <linux/i2c-dev.h>
#include <sys/ioctl.h>

#include <cerrno>

// qemu-user answers ENOSYS to every ioctl it cannot translate, the I2C ones
// among them, so under it the i2c-dev provider never reaches the kernel. On a
// kernel a bad descriptor gives EBADF.
inline bool i2c_ioctls_reach_the_kernel() {
    const int saved = errno;
    const bool reached = !(ioctl(-1, I2C_SMBUS, nullptr) < 0 && errno == ENOSYS);
    errno = saved;
    return reached;
}

#define SKIP_WITHOUT_I2C_IOCTLS()                                                          \
    if (!i2c_ioctls_reach_the_kernel())                                                    \
    GTEST_SKIP() << "the emulator passes no I2C ioctl to the kernel (ENOSYS); the kernel " \
                    "test covers the i2c-dev provider on this architecture"

#endif
