// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Reading zentak_keyd's input device.
#include "mqtt/key_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mqtt {

using Clock = std::chrono::steady_clock;

void KeyDevice::open_when_due() {
    if (fd_ >= 0 || Clock::now() < next_try_) return;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) {
        failure_logged_.clear();
        return;
    }
    next_try_ = Clock::now() + std::chrono::seconds(5);
    const std::string why = std::strerror(errno);
    if (why != failure_logged_) {
        log_.write(zentak::daemon::Level::warning,
                   "cannot read the keys from " + path_ + ": " + why + "; trying again every 5 s");
        failure_logged_ = why;
    }
}

void KeyDevice::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void KeyDevice::read(short revents, const std::function<void(int code)> &pressed) {
    input_event events[16];
    for (;;) {
        const ssize_t got = ::read(fd_, events, sizeof events);
        if (got <= 0) {
            // The device went away (zentak_keyd stopped), or its writer did.
            if (got == 0 || (errno != EAGAIN && errno != EINTR) ||
                (revents & (POLLHUP | POLLERR))) {
                close();
                next_try_ = Clock::now() + std::chrono::seconds(1);
            }
            return;
        }
        for (size_t i = 0; i < size_t(got) / sizeof events[0]; ++i) {
            const input_event &e = events[i];
            if (e.type != EV_KEY || e.value != 1) continue;  // presses; not releases, repeats
            pressed(e.code);
        }
    }
}

}  // namespace mqtt
