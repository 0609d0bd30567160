// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The program under test as zentak_emu runs it. The signals that would end
// zentak_emu (SIGINT, SIGTERM, SIGHUP, SIGQUIT) go to the program instead, and
// zentak_emu waits for the program to end, so that it still reports, saves
// the state and removes its temporary folder.
#ifndef ZENTAK_EMULATOR_SUPERVISOR_H
#define ZENTAK_EMULATOR_SUPERVISOR_H

#include <signal.h>

#include <functional>
#include <string>

#include "emulator/launcher.h"

namespace emu {

class Supervisor {
  public:
    // Blocks those signals in this thread and every thread started after it,
    // so make one first thing in main().
    Supervisor();
    ~Supervisor();
    Supervisor(const Supervisor &) = delete;
    Supervisor &operator=(const Supervisor &) = delete;

    // What the waiting loop also serves while the program runs (the live view).
    struct Watch {
        int input_fd = -1;  // readable: on_input() is called
        std::function<void()> on_input;
        int tick_ms = -1;  // -1: no ticks
        std::function<void()> on_tick;
    };

    // Starts the program (spec.mask is set here: the program starts with the
    // signal mask this process had) and waits for it to end. Its status (see
    // launch::shell_status), or -1 when it could not be started (error says
    // why).
    int run(launch::Spec spec, std::string &error, const Watch &watch);
    int run(launch::Spec spec, std::string &error) { return run(std::move(spec), error, {}); }

    // Sends the signal to the running program (the live view's q and Ctrl-C).
    void signal_program(int number) const;

  private:
    sigset_t original_mask_;
    int signal_fd_ = -1;
    pid_t program_ = -1;
};

}  // namespace emu

#endif
