// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tests/fault/bounded_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Far more than any tool prints in these runs.
constexpr rlim_t output_limit = 1 << 20;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// argv[0] must be a path, since execv does not search PATH. A status of -1 means fork failed, 126
// that a redirection could not be opened, 127 that execv failed.
BoundedRun run_bounded(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                       const std::string &dir, int limit_ms) {
    // The pid is the caller's, so calls from one process with the same dir share these names and
    // must not overlap.
    const std::string base = dir + "/run-" + std::to_string(getpid());
    const std::string out_path = base + ".out", err_path = base + ".err";
    std::vector<std::string> args = argv;
    std::vector<char *> c_args;
    for (std::string &a : args) c_args.push_back(a.data());
    c_args.push_back(nullptr);
    std::vector<std::string> envs = env;

    const pid_t pid = fork();
    if (pid == 0) {
        // A group of its own lets kill(-pid) reach the program's children without hitting the
        // caller.
        setpgid(0, 0);
        const rlimit limit{output_limit, output_limit};
        // Survives execv and holds for each file separately, so out and err may each reach 1048576
        // bytes.
        setrlimit(RLIMIT_FSIZE, &limit);
        // putenv keeps the pointer, not a copy; envs stays alive until execv.
        for (std::string &e : envs) putenv(e.data());
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(c_args[0], c_args.data());
        _exit(127);
    }
    BoundedRun run;
    if (pid < 0) return run;
    setpgid(pid, pid);  // either side may get there first

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        // Checked before the deadline, so a program that has already ended is not reported as
        // timed out.
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            run.timed_out = true;
            kill(-pid, SIGKILL);
            // Reaps the killed child and fills status, which becomes 128 + 9 = 137 below.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Whatever the program left running in its group goes with it.
    kill(-pid, SIGKILL);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = slurp(out_path);
    run.err = slurp(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return run;
}
