// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The program under test as zentak_emu runs it. The signals that would end
// zentak_emu (SIGINT, SIGTERM, SIGHUP, SIGQUIT) go to the program instead, and
// zentak_emu waits for the program to end, so that it still reports, saves
// the state and removes its temporary folder.
#ifndef ZENTAK_EMULATOR_SUPERVISOR_H
#define ZENTAK_EMULATOR_SUPERVISOR_H

#include <signal.h>

#include <string>
#include <vector>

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
    class Watcher {
      public:
        virtual ~Watcher() = default;
        virtual void started(const launch::Child &) {}
        // Descriptors to wait on beside the program; ready(fd) when one is
        // readable or closed.
        virtual std::vector<int> descriptors() const { return {}; }
        virtual void ready(int) {}
        // Called every tick_ms() while nothing else happens, and at least
        // that often.
        virtual int tick_ms() const { return -1; }
        virtual void tick() {}
    };

    // Starts the program (plan.mask is set here: the program starts with the
    // signal mask this process had) and waits for it to end. Its status (see
    // launch::shell_status), or -1 when it could not be started (error says
    // why).
    int run(launch::Plan plan, std::string &error, Watcher *watcher = nullptr);

    // Sends the signal to the running program (the live view's q and Ctrl-C).
    void signal_program(int number) const;

  private:
    sigset_t original_mask_;
    int signal_fd_ = -1;
    pid_t program_ = -1;
};

}  // namespace emu

#endif
