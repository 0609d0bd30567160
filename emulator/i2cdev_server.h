// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Serves the Linux i2c-dev interface of buses (/dev/i2c-N) from an emulated
// bus to an unchanged program, through umockdev: the program runs with
// umockdev's preload library, which hands its open(), ioctl(), read() and
// write() on the device node to this process.
#ifndef ZENTAK_EMULATOR_I2CDEV_SERVER_H
#define ZENTAK_EMULATOR_I2CDEV_SERVER_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emulator/bus.h"

namespace emu {

class I2cDevServer {
  public:
    // Sets up the sandbox with /dev/i2c-<bus_number>; see ok() and error().
    explicit I2cDevServer(Bus &bus, int bus_number = 1);
    // Several buses at once, each (N, its bus) serving /dev/i2c-N.
    explicit I2cDevServer(const std::vector<std::pair<int, Bus *>> &buses);
    ~I2cDevServer();
    I2cDevServer(const I2cDevServer &) = delete;
    I2cDevServer &operator=(const I2cDevServer &) = delete;

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    // What a program preloads to see the device node (launch::
    // program_environment); the sandbox is named in this process's own
    // environment once the server is set up.
    static constexpr const char *preload_library = "libumockdev-preload.so.0";

    // The module's timestamps count from the last start_clock() (the
    // program's start); elapsed() is the time since.
    void start_clock();
    Nanos elapsed() const;

    struct Impl;

  private:
    std::string error_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace emu

#endif
