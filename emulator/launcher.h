// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Starting a program: its argument list and environment, where its standard
// streams go, its process group, the signal handling it starts with, and
// waiting for it within limits. zentak_emu starts the program under test with
// it, and the tests start the tools (and zentak_emu) with it.
#ifndef ZENTAK_EMULATOR_LAUNCHER_H
#define ZENTAK_EMULATOR_LAUNCHER_H

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace launch {

enum class Stream {
    inherit,  // this process's own
    null,     // /dev/null
    capture,  // a pipe this process reads (Child::out_fd(), err_fd())
    // A pseudo-terminal this process reads (Child::out_fd(), or err_fd()
    // when only standard error has it), for a program whose output lands on
    // a terminal all the same; standard output and error given it share one,
    // in the order they were written.
    terminal,
};

struct Plan {
    std::vector<std::string> argv;  // argv[0] without a '/' is looked for on PATH
    std::vector<std::string> env;   // the whole environment ("NAME=value")
    Stream in = Stream::inherit, out = Stream::inherit, err = Stream::inherit;
    // A process group of its own, so that whatever it starts ends with it.
    bool own_group = false;
    // Signals the program starts with at their default action, even where
    // this process ignores them.
    std::vector<int> default_signals{SIGPIPE};
    // The signal mask the program starts with; empty when not given.
    std::optional<sigset_t> mask;
    // The size of the terminal for Stream::terminal.
    unsigned short terminal_rows = 24, terminal_columns = 80;
};

// This process's environment with the given entries set in it: each replaces
// the entry of the same name, or is added.
std::vector<std::string> environment(const std::vector<std::string> &set = {});

// The environment of a program started under a preload library (such as
// umockdev's): this process's own, with the library in front of whatever
// LD_PRELOAD already names, and a sanitizer runtime told not to refuse it.
std::vector<std::string> program_environment(const std::string &preload);

// The status a shell would show: the exit status, or 128 + the signal.
int shell_status(int wait_status);

class Child {
  public:
    // Starts the program; on failure ok() is false and error() says why.
    explicit Child(const Plan &plan);
    ~Child();  // closes the captured streams; a child still running is left to run
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string &error() const { return error_; }
    pid_t pid() const { return pid_; }
    int out_fd() const { return out_; }  // -1 unless captured (or a terminal)
    int err_fd() const { return err_; }  // -1 unless captured (a shared terminal is out_fd's)

    // The status (see shell_status) once it has ended; nothing while it runs.
    std::optional<int> ended();
    // Waits for the end, through interruptions.
    int wait();
    // Sends the signal to the program, or to its group when it has its own.
    void signal(int number) const;

  private:
    pid_t pid_ = -1;
    bool own_group_ = false;
    int out_ = -1, err_ = -1;
    std::optional<int> status_;
    std::string error_;
};

struct Limits {
    int time_ms = 30000;
    size_t output_bytes = 4 << 20;  // standard output and error together
};

struct Captured {
    std::string out, err;
    int status = -1;  // see shell_status; -1 when it could not be started
    bool timed_out = false;
    bool too_much_output = false;
    std::string error;  // why it could not be started
};

// Runs the program to its end with standard input from /dev/null, collecting
// what it writes. One that runs past a limit is killed, with its whole group
// when it has its own (status 128 + SIGKILL).
Captured run_captured(Plan plan, const Limits &limits = {});

}  // namespace launch

#endif
