// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// Reading the key events as the kernel gives them: a press is MSC_SCAN with
// the module's code, then the key going down.
#include "zentak/key_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zentak {

// Turns a stream of kernel input events into one module code per press. The descriptor is
// non-blocking, so next() reads whatever is queued and polls only once that runs out; scan_
// carries the code from its scan event to the key event after it.
KeyDevice::KeyDevice(const std::string &path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) error_ = errno;
}

KeyDevice::~KeyDevice() {
    if (fd_ >= 0) close(fd_);
}

KeyDevice::Got KeyDevice::next(int timeout_ms, uint8_t &code) {
    for (;;) {
        input_event event{};
        const ssize_t got = read(fd_, &event, sizeof event);
        if (got == static_cast<ssize_t>(sizeof event)) {
            if (event.type == EV_MSC && event.code == MSC_SCAN) scan_ = event.value;
            // Value 1 is a press; releases (0) and autorepeats (2) give no code.
            if (event.type == EV_KEY && event.value == 1 && scan_ > 0 && scan_ < 256) {
                code = static_cast<uint8_t>(scan_);
                scan_ = -1;
                return Got::code;
            }
            // A report ends here, so its code can't be paired with a key of the next one.
            if (event.type == EV_SYN) scan_ = -1;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            pollfd ready{fd_, POLLIN, 0};
            const int n = poll(&ready, 1, timeout_ms);
            if (n == 0) return Got::timeout;
            if (n < 0 && errno == EINTR) continue;
            if (n > 0 && (ready.revents & POLLIN) != 0) continue;
            error_ = n < 0 ? errno : ENODEV;
            return Got::gone;
        }
        // A short read or end of file sets no errno, so ENODEV stands in.
        error_ = got < 0 ? errno : ENODEV;
        return Got::gone;
    }
}

}  // namespace zentak
