// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tests/support/process.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "emulator/launcher.h"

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
    launch::Plan plan;
    plan.argv = emulator_command();  // the emulator is named as in the toolchain file
    plan.argv.push_back(path);
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = launch::environment(env);
    // A tool that runs away (a drain that never ends) is stopped rather than
    // left to fill memory until the test's timeout.
    const launch::Captured run = launch::run_captured(plan, {30000, 4 << 20});
    return {run.out, run.err, run.status};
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
