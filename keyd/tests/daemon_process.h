// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A long-running program for a test: started in a process group of its own,
// its output read as it comes, stopped with a signal to the whole group.
#ifndef ZENTAK_KEYD_TESTS_DAEMON_PROCESS_H
#define ZENTAK_KEYD_TESTS_DAEMON_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

struct DaemonResult {
    std::string out, err;
    int status = -1;  // exit status, or 128 + signal
};

class DaemonProcess {
  public:
    explicit DaemonProcess(const std::vector<std::string> &argv,
                           const std::vector<std::string> &env = {});
    ~DaemonProcess();  // a group still running is killed
    DaemonProcess(const DaemonProcess &) = delete;
    DaemonProcess &operator=(const DaemonProcess &) = delete;

    bool started() const { return pid_ > 0; }
    // Reads output until standard output or standard error holds text; false
    // when it has not come within timeout_ms or the streams closed first.
    bool wait_for_out(const std::string &text, int timeout_ms = 10000);
    bool wait_for_err(const std::string &text, int timeout_ms = 10000);
    // Reads output for this long, whatever comes.
    void read_for(int ms);
    void signal_group(int signal);
    // To the program's own children only (the daemon that zentak_emu runs).
    void signal_children(int signal);
    // Reads to the end and waits; a group still running after timeout_ms is
    // killed (status 128 + SIGKILL).
    DaemonResult finish(int timeout_ms = 10000);
    const std::string &out() const { return result_.out; }
    const std::string &err() const { return result_.err; }

  private:
    bool wait_for(const std::string &text, const std::string &stream, int timeout_ms);
    // Reads what is there, waiting at most ms; false once both streams closed.
    bool pump(int ms);

    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    DaemonResult result_;
};

#endif
