// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Starting a program with posix_spawn, and waiting for it within limits.
#include "emulator/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

// Builds environments, spawns programs through Child, and can run one to its end while gathering
// its output. run_captured() sets the streams of a Plan, has the Child constructor spawn it, polls
// the two pipes until both close or a limit is hit, then takes the status from ended() or wait().
// A child can be reaped just once, so status_ keeps the result and ended(), wait() and signal()
// look there before they use the pid. The environment functions only build strings for Plan::env;
// this process's own environment stays as it is.
extern char **environ;

namespace launch {

namespace {

// An entry without '=' is its own name, since substr up to npos takes the whole string.
std::string name_of(const std::string &entry) { return entry.substr(0, entry.find('=')); }

// The pointers lead into the given strings, which must outlive the result and stay unchanged while
// it is in use. The null ends the list for posix_spawn.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (std::string &s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// One end of a new pipe for the child; the other end, close-on-exec, for us.
bool capture_pipe(int child_fd, posix_spawn_file_actions_t &actions, int &ours, int &theirs) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    ours = ends[0];
    theirs = ends[1];
    // Only recorded here and carried out in the child during the spawn, so theirs has to stay open
    // until then. The copy at child_fd does not inherit close-on-exec and so survives the exec.
    posix_spawn_file_actions_adddup2(&actions, theirs, child_fd);
    return true;
}

// A pseudo-terminal: the program's side for the child, the other ours. Its
// output passes unchanged, to be written to a terminal that does its own.
bool terminal_pair(const Plan &plan, int &ours, int &theirs) {
    ours = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ours < 0) return false;
    const char *name = grantpt(ours) == 0 && unlockpt(ours) == 0 ? ptsname(ours) : nullptr;
    theirs = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios mode{};
    if (theirs >= 0 && tcgetattr(theirs, &mode) == 0) {
        mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
        tcsetattr(theirs, TCSANOW, &mode);
    }
    const winsize size{plan.terminal_rows, plan.terminal_columns, 0, 0};
    if (theirs < 0 || ioctl(theirs, TIOCSWINSZ, &size) != 0) {
        const int why = errno;
        close(ours);
        if (theirs >= 0) close(theirs);
        ours = theirs = -1;
        errno = why;
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> environment(const std::vector<std::string> &set) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string &s : set) replaced = replaced || name_of(s) == name_of(entry);
        if (!replaced) env.push_back(entry);
    }
    // A replaced entry moves to the end: A=0, B=2 with A=1 set gives B=2, A=1.
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

std::vector<std::string> program_environment(const std::string &library) {
    std::vector<std::string> env = environment();
    std::string preload = library;
    bool asan_options_seen = false;
    for (auto entry = env.begin(); entry != env.end();) {
        if (entry->rfind("LD_PRELOAD=", 0) == 0) {
            preload += ":" + entry->substr(11);
            // erase() gives the entry after the removed one, so the loop goes on without ++entry,
            // which would skip it. With library x.so, an inherited LD_PRELOAD=a.so ends as
            // x.so:a.so.
            entry = env.erase(entry);
            continue;
        }
        // A sanitizer build would refuse to start with another library
        // preloaded ahead of its runtime.
        if (entry->rfind("ASAN_OPTIONS=", 0) == 0) {
            *entry += ":verify_asan_link_order=0";
            asan_options_seen = true;
        }
        ++entry;
    }
    env.push_back("LD_PRELOAD=" + preload);
    if (!asan_options_seen) env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return env;
}

// An exit with 3 gives 3, an end by SIGKILL (9) gives 137. WEXITSTATUS means something only for a
// normal exit, so the signal is tested first.
int shell_status(int wait_status) {
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
}

Child::Child(const Plan &plan) : own_group_(plan.own_group) {
    if (plan.argv.empty()) {
        error_ = "no program given";
        return;
    }
    std::vector<std::string> argv = plan.argv, env = plan.env;
    std::vector<char *> args = pointers(argv), envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGDEF;
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int number : plan.default_signals) sigaddset(&defaults, number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (plan.mask) {
        flags |= POSIX_SPAWN_SETSIGMASK;
        posix_spawnattr_setsigmask(&attributes, &*plan.mask);
    }
    if (plan.own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    int theirs[3] = {-1, -1, -1};
    bool piped = true;
    if (plan.out == Stream::terminal || plan.err == Stream::terminal) {
        piped = terminal_pair(plan, plan.out == Stream::terminal ? out_ : err_, theirs[2]);
        if (piped && plan.out == Stream::terminal)
            posix_spawn_file_actions_adddup2(&actions, theirs[2], 1);
        if (piped && plan.err == Stream::terminal)
            posix_spawn_file_actions_adddup2(&actions, theirs[2], 2);
    }
    if (plan.in == Stream::null)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (plan.out == Stream::null)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (plan.err == Stream::null)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (piped && plan.out == Stream::capture) piped = capture_pipe(1, actions, out_, theirs[0]);
    if (piped && plan.err == Stream::capture) piped = capture_pipe(2, actions, err_, theirs[1]);

    int failed = piped ? 0 : errno;
    if (!failed) {
        const bool search = plan.argv[0].find('/') == std::string::npos;
        failed = (search ? posix_spawnp : posix_spawn)(&pid_, args[0], &actions, &attributes,
                                                       args.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (const int fd : theirs)
        if (fd >= 0) close(fd);
    if (failed) {
        pid_ = -1;
        error_ = "cannot run " + plan.argv[0] + ": " + std::strerror(failed);
    }
}

Child::~Child() {
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

std::optional<int> Child::ended() {
    if (status_ || !ok()) return status_;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, and status_ stays empty.
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = shell_status(status);
    return status_;
}

int Child::wait() {
    if (status_ || !ok()) return status_.value_or(-1);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0)
        if (errno != EINTR) return -1;
    status_ = shell_status(status);
    return *status_;
}

void Child::signal(int number) const {
    if (!ok() || status_) return;  // a reaped pid may already be someone else's
    kill(own_group_ ? -pid_ : pid_, number);
}

Captured run_captured(Plan plan, const Limits &limits) {
    plan.in = Stream::null;
    plan.out = plan.err = Stream::capture;
    Captured run;
    Child child(plan);
    if (!child.ok()) {
        run.error = child.error();
        return run;
    }
    pollfd fds[2] = {{child.out_fd(), POLLIN, 0}, {child.err_fd(), POLLIN, 0}};
    std::string *sinks[2] = {&run.out, &run.err};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.time_ms);
    int open_streams = 2;
    while (open_streams > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without limit, so time already overrun counts as
        // 0.
        const int ready = poll(fds, 2, static_cast<int>(std::max<long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            run.timed_out = true;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // poll skips an entry whose descriptor is -1, so a finished stream no longer wakes the
            // loop.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;  // the child closed it; the Child closes ours
                --open_streams;
            }
        }
        // Checked after each round of at most two reads, so the output kept can exceed the limit
        // by up to 8192 bytes.
        if (run.out.size() + run.err.size() > limits.output_bytes) {
            run.too_much_output = true;
            break;
        }
    }
    // It may have closed its streams and still run.
    while (!run.timed_out && !run.too_much_output && !child.ended()) {
        if (std::chrono::steady_clock::now() > deadline) run.timed_out = true;
        usleep(1000);
    }
    // The kill has to come before wait(), which has no time limit of its own.
    if (run.timed_out || run.too_much_output) child.signal(SIGKILL);
    run.status = child.wait();
    // Whatever it left running in its group goes with it.
    if (plan.own_group) kill(-child.pid(), SIGKILL);
    return run;
}

}  // namespace launch
