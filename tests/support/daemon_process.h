// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A long-running program for a test (a daemon, or zentak_emu running one):
// started in a process group of its own, its output read as it comes,
// stopped with a signal to the whole group. run_program() in process.h is
// for a program run to its end.
#ifndef ZENTAK_TESTS_DAEMON_PROCESS_H
#define ZENTAK_TESTS_DAEMON_PROCESS_H

#include <memory>
#include <string>
#include <vector>

#include "emulator/launcher.h"
#include "tests/support/process.h"

class DaemonProcess {
  public:
    // env entries ("NAME=value") are set in the test's own environment.
    explicit DaemonProcess(const std::vector<std::string> &argv,
                           const std::vector<std::string> &env = {});
    ~DaemonProcess();  // a group still running is killed
    DaemonProcess(const DaemonProcess &) = delete;
    DaemonProcess &operator=(const DaemonProcess &) = delete;

    bool started() const { return child_->ok(); }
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
    RunResult finish(int timeout_ms = 10000);
    const std::string &out() const { return result_.out; }
    const std::string &err() const { return result_.err; }

  private:
    bool wait_for(const std::string &text, const std::string &stream, int timeout_ms);
    // Reads what is there, waiting at most ms; false once both streams closed.
    bool pump(int ms);

    std::unique_ptr<launch::Child> child_;
    bool out_open_ = true, err_open_ = true;
    bool finished_ = false;
    RunResult result_;
};

#endif
