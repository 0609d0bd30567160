// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// The module's keys from the input device that zentak_keyd makes, for while
// it holds the key claim: each press's module code (its MSC_SCAN). Beside the
// library, for the programs that read keys (the zentak command, Python).
#ifndef ZENTAK_KEY_DEVICE_H
#define ZENTAK_KEY_DEVICE_H

#include <cstdint>
#include <string>

namespace zentak {

class KeyDevice {
  public:
    // Opens path (e.g. /dev/input/by-zentak/i2c-1-3c); is_open() tells, and
    // error() why not.
    explicit KeyDevice(const std::string &path);
    ~KeyDevice();
    KeyDevice(const KeyDevice &) = delete;
    KeyDevice &operator=(const KeyDevice &) = delete;

    bool is_open() const { return fd_ >= 0; }
    int error() const { return error_; }

    enum class Got { code, timeout, gone };
    // The next press's code, waiting at most timeout_ms (-1: no limit). gone:
    // the device went away (zentak_keyd ended) or cannot be read (error()).
    Got next(int timeout_ms, uint8_t &code);

  private:
    int fd_ = -1;
    int error_ = 0;
    int scan_ = -1;  // the code of the press that the report under way carries
};

}  // namespace zentak

#endif
