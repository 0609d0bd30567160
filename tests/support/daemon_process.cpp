// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Running a daemon for a test, through the launcher.
#include "tests/support/daemon_process.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds left, rounded down and never negative: 0.9 ms left gives 0, and so does a
// deadline 5 ms past. The floor matters because poll() takes a negative timeout as a wait without
// end.
int ms_until(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Describes the launch: no input, both outputs captured for pump() to read, and a separate process
// group, so that a signal to the group does not hit the test itself.
launch::Plan daemon_plan(const std::vector<std::string> &argv,
                         const std::vector<std::string> &env) {
    launch::Plan plan;
    plan.argv = argv;
    plan.env = launch::environment(env);
    plan.in = launch::Stream::null;
    plan.out = plan.err = launch::Stream::capture;
    plan.own_group = true;
    // The test's own blocked or ignored signals are not the daemon's.
    sigset_t none;
    sigemptyset(&none);
    plan.mask = none;
    plan.default_signals.clear();
    // Signal numbers start at 1 and NSIG is one past the highest, so the loop covers them all.
    for (int number = 1; number < NSIG; ++number) plan.default_signals.push_back(number);
    return plan;
}

}  // namespace

DaemonProcess::DaemonProcess(const std::vector<std::string> &argv,
                             const std::vector<std::string> &env)
    : child_(std::make_unique<launch::Child>(daemon_plan(argv, env))) {
    // After a failed start both streams count as closed, so pump() returns false at once and the
    // waiting methods do not sit out their timeouts.
    out_open_ = err_open_ = child_->ok();
}

// Kills first and then waits, so that wait() cannot hang on a live daemon and no zombie stays
// behind. After finish() the child has already been waited for, and nothing is left to do.
DaemonProcess::~DaemonProcess() {
    if (child_->ok() && !finished_) {
        child_->signal(SIGKILL);
        child_->wait();
    }
}

bool DaemonProcess::pump(int ms) {
    if (!out_open_ && !err_open_) return false;
    // A closed stream stays in the list as -1, which poll passes over.
    pollfd fds[2] = {{out_open_ ? child_->out_fd() : -1, POLLIN, 0},
                     {err_open_ ? child_->err_fd() : -1, POLLIN, 0}};
    std::string *sinks[2] = {&result_.out, &result_.err};
    bool *open[2] = {&out_open_, &err_open_};
    // A timeout (0) and an error such as an interrupted poll (-1) both return true, meaning the
    // streams are still open. Callers therefore need a deadline of their own to end their loops.
    if (poll(fds, 2, ms) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        // A hang-up or error sets revents even though only POLLIN was asked for, so the end of a
        // stream gets through to read() below.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char block[4096];
        // Takes at most 4096 bytes per stream and call; the rest waits in the pipe for the next
        // pump().
        const ssize_t got = read(fds[i].fd, block, sizeof block);
        if (got > 0)
            sinks[i]->append(block, static_cast<size_t>(got));
        else
            *open[i] = false;  // the launcher closes it with the child
    }
    return out_open_ || err_open_;
}

// stream refers to result_.out or result_.err, which pump() extends, so the search sees new
// output. It starts from the beginning each time: text that came before the call matches at once.
// Both streams are drained meanwhile, so the daemon does not block on a full pipe nobody is
// watching.
bool DaemonProcess::wait_for(const std::string &text, const std::string &stream, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (stream.find(text) == std::string::npos) {
        const int left = ms_until(deadline);
        if (left == 0 || !pump(left)) return stream.find(text) != std::string::npos;
    }
    return true;
}

bool DaemonProcess::wait_for_out(const std::string &text, int timeout_ms) {
    return wait_for(text, result_.out, timeout_ms);
}

bool DaemonProcess::wait_for_err(const std::string &text, int timeout_ms) {
    return wait_for(text, result_.err, timeout_ms);
}

void DaemonProcess::read_for(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // Ends early if both streams close, since no more output can come.
    while (ms_until(deadline) > 0)
        if (!pump(ms_until(deadline))) break;
}

void DaemonProcess::signal_group(int signal) {
    // Once waited for, the process ID may be given to an unrelated process, so no signal is sent
    // after finish().
    if (child_->ok() && !finished_) child_->signal(signal);
}

void DaemonProcess::signal_children(int signal) {
    if (!child_->ok() || finished_) return;
    const std::string pid = std::to_string(child_->pid());
    // The thread ID equals the process ID for the main thread, so this lists the children which
    // that thread started.
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    // Extraction fails at the end of the list, or at once if the file could not be opened; in that
    // case no signal is sent.
    for (pid_t child = 0; children >> child;) kill(child, signal);
}

RunResult DaemonProcess::finish(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (ms_until(deadline) > 0 && pump(ms_until(deadline))) {
    }
    // A second finish() returns the stored result. A child that never started keeps the status of
    // -1 that RunResult begins with.
    if (!child_->ok() || finished_) return result_;
    if (out_open_ || err_open_) child_->signal(SIGKILL);  // it did not end in time
    result_.status = child_->wait();
    finished_ = true;
    return result_;
}
