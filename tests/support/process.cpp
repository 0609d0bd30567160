// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char **environ;

namespace {

// In a cross build the tests run under the target's emulator (qemu-user), and
// so must every program they start: the host runs no target program itself.
std::vector<std::string> emulator_command() {
#ifdef TEST_EMULATOR
    std::istringstream words(TEST_EMULATOR);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
#else
    return {};
#endif
}

}  // namespace

RunResult run_program(const std::string &path, const std::vector<std::string> &args,
                      const std::vector<std::string> &env) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};

    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char *> envp;
    for (std::string &e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_store = emulator_command();
    // The emulator is named as in the toolchain file and found on PATH.
    const auto spawn = argv_store.empty() ? posix_spawn : posix_spawnp;
    argv_store.push_back(path);
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    pid_t pid = -1;
    const int spawned = spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);

    RunResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_streams = 2;
    // A tool that runs away (a drain that never ends) is stopped rather than
    // left to fill memory until the test's timeout.
    constexpr size_t output_limit = 4 << 20;
    constexpr int time_limit_ms = 30000;
    while (spawned == 0 && open_streams > 0) {
        const int ready = poll(fds, 2, time_limit_ms);
        if (ready < 0) break;
        if (ready == 0 || result.out.size() + result.err.size() > output_limit) {
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    for (const pollfd &p : fds)
        if (p.fd >= 0) close(p.fd);
    if (spawned != 0) return result;

    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

RecordedRun run_recorded(const std::string &tool, const std::vector<std::string> &args,
                         const std::string &reads, const std::vector<std::string> &extra_env) {
    static int serial = 0;
    const std::string log_path = std::string(TEST_TMPDIR) + "/rec-" + std::to_string(getpid()) +
                                 "-" + std::to_string(serial++) + ".log";
    std::remove(log_path.c_str());
    std::vector<std::string> env{"ZENTAK_REC_READS=" + reads, "ZENTAK_REC_LOG=" + log_path};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    RecordedRun run{run_program(tool, args, env), {}};
    std::istringstream lines(read_file(log_path));
    for (std::string line; std::getline(lines, line);) run.log.push_back(line);
    std::remove(log_path.c_str());
    return run;
}
