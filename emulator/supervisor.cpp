// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Waiting for the program on a signalfd, passing on the signals meant for it.
#include "emulator/supervisor.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace emu {

namespace {

sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&set, number);
    return set;
}

}  // namespace

Supervisor::Supervisor() {
    const sigset_t set = handled_signals();
    pthread_sigmask(SIG_BLOCK, &set, &original_mask_);
    signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

Supervisor::~Supervisor() {
    if (signal_fd_ >= 0) close(signal_fd_);
}

void Supervisor::signal_program(int number) const {
    if (program_ > 0) kill(program_, number);
}

int Supervisor::run(launch::Spec spec, std::string &error, const Watch &watch) {
    spec.mask = original_mask_;
    launch::Child child(spec);
    if (!child.ok()) {
        error = child.error();
        return -1;
    }
    program_ = child.pid();
    if (signal_fd_ < 0) return child.wait();
    for (;;) {
        if (const std::optional<int> status = child.ended()) {
            program_ = -1;
            return *status;
        }
        pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {watch.input_fd, POLLIN, 0}};
        const int ready = poll(fds, watch.input_fd >= 0 ? 2 : 1, watch.tick_ms);
        if (ready < 0 && errno != EINTR) return child.wait();
        if (ready == 0 && watch.on_tick) watch.on_tick();
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP)) && watch.on_input) watch.on_input();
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
