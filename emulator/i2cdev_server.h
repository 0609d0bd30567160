// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Serves the Linux i2c-dev interface of one bus (/dev/i2c-N) from an emulated
// bus to an unchanged program, through umockdev: the program runs with
// umockdev's preload library, which hands its open(), ioctl(), read() and
// write() on the device node to this process.
#ifndef ZENTAK_EMULATOR_I2CDEV_SERVER_H
#define ZENTAK_EMULATOR_I2CDEV_SERVER_H

#include <string>
#include <vector>

#include "emulator/bus.h"

namespace emu {

class I2cDevServer {
  public:
    // Sets up the sandbox with /dev/i2c-<bus_number>; see ok() and error().
    explicit I2cDevServer(Bus &bus, int bus_number = 1);
    ~I2cDevServer();
    I2cDevServer(const I2cDevServer &) = delete;
    I2cDevServer &operator=(const I2cDevServer &) = delete;

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    // Runs the program (argv[0] found on PATH) and waits for it. Its standard
    // streams are this process's. Returns its exit status, 128 + signal when
    // a signal ended it, 127 when it could not be started (error() says why).
    int run(const std::vector<std::string> &argv);

    // Time since the program was started, as the module's timestamps count it.
    Nanos elapsed() const;

    struct Impl;

  private:
    Bus &bus_;
    std::string error_;
    Impl *impl_ = nullptr;
};

}  // namespace emu

#endif
