// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak_keyd's input device, read while zentak_keyd holds the module's
// keys: opened when it can be (tried again every 5 s, its failure logged
// once for each reason), closed when it goes away.
#ifndef ZENTAK_MQTT_KEY_DEVICE_H
#define ZENTAK_MQTT_KEY_DEVICE_H

#include <chrono>
#include <functional>
#include <string>

#include "daemon/log.h"

namespace mqtt {

class KeyDevice {
  public:
    explicit KeyDevice(zentak::daemon::Log &log) : log_(log) {}
    ~KeyDevice() { close(); }
    KeyDevice(const KeyDevice &) = delete;
    KeyDevice &operator=(const KeyDevice &) = delete;

    void set_path(std::string path) { path_ = std::move(path); }
    const std::string &path() const { return path_; }
    // Opens the device unless it is open or the next try is not due yet.
    void open_when_due();
    void close();
    // The descriptor to wait on, or -1.
    int fd() const { return fd_; }
    // Everything the device has after poll() found it ready: each press
    // (not releases nor repeats) to pressed, by its key code.
    void read(short revents, const std::function<void(int code)> &pressed);

  private:
    zentak::daemon::Log &log_;
    std::string path_, failure_logged_;
    int fd_ = -1;
    std::chrono::steady_clock::time_point next_try_{};
};

}  // namespace mqtt

#endif
