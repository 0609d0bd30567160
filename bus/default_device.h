// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The bus device used when nothing names one: the build's choice, else the
// board's usual bus.
#ifndef ZENTAK_BUS_DEFAULT_DEVICE_H
#define ZENTAK_BUS_DEFAULT_DEVICE_H

#include <unistd.h>

namespace zentak_bus {

inline const char *default_device() {
#ifdef ZENTAK_I2C_DEVICE
    return ZENTAK_I2C_DEVICE;
#else
    // Boards expose their header's bus as i2c-1; i2c-0 where it is the only one.
    static const char *const candidates[] = {"/dev/i2c-1", "/dev/i2c-0"};
    for (const char *path : candidates)
        if (access(path, F_OK) == 0) return path;
    return candidates[0];  // open() then fails with ENOENT
#endif
}

}  // namespace zentak_bus

#endif
