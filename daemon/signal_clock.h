// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The monotonic clock and the waits between polls, cut short by SIGTERM or
// SIGINT. The signals are blocked and read from a signalfd, so one that
// comes during a poll is seen at the next wait and nothing is interrupted
// half-way on the bus.
#ifndef ZENTAK_DAEMON_SIGNAL_CLOCK_H
#define ZENTAK_DAEMON_SIGNAL_CLOCK_H

#include <string>

#include "daemon/loop.h"

namespace zentak::daemon {

class SignalClock {
  public:
    // Blocks SIGTERM and SIGINT for the process; ok() tells whether it worked.
    SignalClock();
    ~SignalClock();
    SignalClock(const SignalClock &) = delete;
    SignalClock &operator=(const SignalClock &) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string &error() const { return error_; }
    // Readable once a stop signal came, for a program that waits on other
    // descriptors beside it (the bridge's broker socket).
    int fd() const { return fd_; }

    static Nanos now();
    // false when a stop signal came (its name is then in stop_signal()), or
    // when waiting failed (stop_signal() "", the reason in error()).
    bool wait_until(Nanos deadline);
    const char *stop_signal() const { return stop_signal_; }

  private:
    int fd_ = -1;
    const char *stop_signal_ = "";
    std::string error_;
};

}  // namespace zentak::daemon

#endif
