// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Running a daemon for a test.
#include "keyd/tests/daemon_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

int ms_until(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

DaemonProcess::DaemonProcess(const std::vector<std::string> &argv,
                             const std::vector<std::string> &env) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return;
    }
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char *> envp, args;
    for (std::string &e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (std::string &a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The test's own blocked or ignored signals are not the daemon's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
}

DaemonProcess::~DaemonProcess() {
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

bool DaemonProcess::pump(int ms) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    std::string *sinks[2] = {&result_.out, &result_.err};
    int *descriptors[2] = {&out_fd_, &err_fd_};
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    if (poll(fds, 2, ms) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char block[4096];
        const ssize_t got = read(fds[i].fd, block, sizeof block);
        if (got > 0) {
            sinks[i]->append(block, static_cast<size_t>(got));
        } else {
            int &closed = *descriptors[i];
            close(closed);
            closed = -1;
        }
    }
    return out_fd_ >= 0 || err_fd_ >= 0;
}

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
    while (ms_until(deadline) > 0)
        if (!pump(ms_until(deadline))) break;
}

void DaemonProcess::signal_group(int signal) {
    if (pid_ > 0) kill(-pid_, signal);
}

void DaemonProcess::signal_children(int signal) {
    if (pid_ <= 0) return;
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                           "/children");
    for (pid_t child = 0; children >> child;) kill(child, signal);
}

DaemonResult DaemonProcess::finish(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (ms_until(deadline) > 0 && pump(ms_until(deadline))) {
    }
    if (pid_ <= 0) return result_;
    int status = 0;
    if (out_fd_ >= 0 || err_fd_ >= 0) kill(-pid_, SIGKILL);  // it did not end in time
    waitpid(pid_, &status, 0);
    pid_ = -1;
    result_.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return result_;
}
