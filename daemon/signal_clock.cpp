// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Waiting on a signalfd with ppoll: no busy loop, no handler.
#include "daemon/signal_clock.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace zentak::daemon {

SignalClock::SignalClock() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    if (sigprocmask(SIG_BLOCK, &stops, nullptr) != 0 ||
        (fd_ = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK)) < 0)
        error_ = std::string("cannot wait for signals: ") + std::strerror(errno);
}

SignalClock::~SignalClock() {
    if (fd_ >= 0) close(fd_);
}

Nanos SignalClock::now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::chrono::seconds(t.tv_sec) + Nanos(t.tv_nsec);
}

bool SignalClock::wait_until(Nanos deadline) {
    for (;;) {
        const Nanos left = std::max(deadline - now(), Nanos(0));
        const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                               static_cast<long>(left.count() % 1000000000)};
        pollfd signals{fd_, POLLIN, 0};
        const int ready = ppoll(&signals, 1, &timeout, nullptr);
        if (ready < 0 && errno == EINTR) continue;  // a signal that is none of ours
        if (ready == 0) return true;
        if (ready < 0) {
            error_ = std::string("cannot wait for the next poll: ") + std::strerror(errno);
            return false;
        }
        signalfd_siginfo info{};
        if (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            stop_signal_ = info.ssi_signo == SIGTERM ? "SIGTERM" : "SIGINT";
            return false;
        }
    }
}

}  // namespace zentak::daemon
