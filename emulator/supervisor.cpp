// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Waiting for the program on a signalfd, passing on the signals meant for it.
#include "emulator/supervisor.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace emu {

namespace {

// SIGCHLD is in the set so that the program's end wakes the poll in run; it is never passed on.
sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&set, number);
    return set;
}

}  // namespace

Supervisor::Supervisor() {
    const sigset_t set = handled_signals();
    // Blocking comes first: an unblocked signal would take its usual action instead of waiting to
    // be read from the descriptor. The old mask is kept for the program.
    pthread_sigmask(SIG_BLOCK, &set, &original_mask_);
    signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

Supervisor::~Supervisor() {
    if (signal_fd_ >= 0) close(signal_fd_);
}

void Supervisor::signal_program(int number) const {
    // The check matters because program_ is -1 when nothing runs, and kill(-1) signals every
    // process it may.
    if (program_ > 0) kill(program_, number);
}

int Supervisor::run(launch::Plan plan, std::string &error, Watcher *watcher) {
    plan.mask = original_mask_;
    launch::Child child(plan);
    if (!child.ok()) {
        error = child.error();
        return -1;
    }
    program_ = child.pid();
    if (watcher) watcher->started(child);
    // Without a signalfd this only waits: the watcher gets no ready or tick calls.
    if (signal_fd_ < 0) return child.wait();
    const int tick_ms = watcher ? watcher->tick_ms() : -1;
    auto last_tick = std::chrono::steady_clock::now();
    for (;;) {
        // Asked on every round, since SIGCHLD only wakes the loop; the status comes from here.
        if (const std::optional<int> status = child.ended()) {
            program_ = -1;
            return *status;
        }
        // Rebuilt each round, as the watcher's descriptors may change. Index 0 is the signalfd, so
        // the watcher's start at 1.
        std::vector<pollfd> fds{{signal_fd_, POLLIN, 0}};
        if (watcher)
            for (const int fd : watcher->descriptors()) fds.push_back({fd, POLLIN, 0});
        const int ready = poll(fds.data(), fds.size(), tick_ms);
        if (ready < 0 && errno != EINTR) return child.wait();
        for (size_t i = 1; ready > 0 && i < fds.size(); ++i)
            if (fds[i].revents) watcher->ready(fds[i].fd);
        // Timed by the clock, not by poll's timeout, which busy descriptors could keep from ever
        // running out.
        if (tick_ms >= 0 &&
            std::chrono::steady_clock::now() - last_tick >= std::chrono::milliseconds(tick_ms)) {
            watcher->tick();
            last_tick = std::chrono::steady_clock::now();
        }
        signalfd_siginfo info{};
        while (read(signal_fd_, &info, sizeof info) == sizeof info) {
            // The terminal signals its whole foreground group, the program
            // with it: only what was sent to zentak_emu alone is passed on.
            if (info.ssi_signo != SIGCHLD && info.ssi_code != SI_KERNEL)
                child.signal(static_cast<int>(info.ssi_signo));
        }
    }
}

}  // namespace emu
