// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Programs stopped in the middle, on one emulated module: `zentak set` (and
// a read-only `zentak monitor`) is sent a signal some milliseconds after it
// started, then the next program, `zentak info`, must find every setting
// either as it was or as it was being set (never torn, never a stray byte),
// the firmware version right, and a setting that may be wrong named on its
// standard error. Runs inside zentak_emu; prints the table of what it found
// and exits 1 when any run left the module wrong without a word.
//
//   zentak_interruptions ZENTAK [ROUNDS]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int status = -1;  // shell-style: 128 + signal
    std::string out, err;
};

std::string slurp(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs argv; with kill_after_us >= 0 sends it signal that long after the start.
Outcome run(const std::vector<std::string> &args, int kill_after_us = -1, int signal = 0) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]), close(err[0]), close(out[1]), close(err[1]);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]), close(err[1]);
    if (kill_after_us >= 0) {
        usleep(static_cast<useconds_t>(kill_after_us));
        kill(pid, signal);
    }
    Outcome o;
    // Both pipes are small enough for one read loop each after the end.
    o.err = slurp(err[0]);
    o.out = slurp(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

struct Setting {
    const char *name;
    unsigned before, after;
};

const std::vector<Setting> settings = {
    {"trigger", 100, 1000}, {"hyst", 5, 10},       {"keyPtr", 1, 0},     {"keySize", 8, 4},
    {"debounce", 3, 7},     {"repeat", 500, 2000}, {"timebase", 10, 20}, {"defaultBL", 128, 200},
};

std::vector<std::string> set_command(const std::string &zentak, bool after) {
    std::vector<std::string> args{zentak, "set"};
    for (const Setting &s : settings)
        args.push_back(std::string(s.name) + "=" + std::to_string(after ? s.after : s.before));
    return args;
}

// The value info prints for name, or -1.
long info_value(const std::string &info, const std::string &name) {
    size_t at = 0;
    while ((at = info.find(name, at)) != std::string::npos) {
        const bool line_start = at == 0 || info[at - 1] == '\n';
        const size_t end = at + name.size();
        if (line_start && end < info.size() && info[end] == ' ')
            return std::strtol(info.c_str() + end, nullptr, 0);
        at = end;
    }
    return -1;
}

volatile sig_atomic_t stop_scanning = 0;

struct Tally {
    int runs = 0, stopped = 0, whole = 0, told = 0, wrong = 0;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zentak_interruptions ZENTAK [ROUNDS]\n");
        return 2;
    }
    const std::string zentak = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    // SIGKILL cannot be put off: only the interruption record under
    // /run/lock lets the next program finish what it cut.
    const bool recorded = access("/run/lock", W_OK) == 0;
    if (!recorded)
        std::printf("skipping SIGKILL: no /run/lock that this user may write, so no record\n");
    const std::vector<std::pair<int, const char *>> signals = {
        {SIGINT, "INT"},   {SIGTERM, "TERM"}, {SIGHUP, "HUP"},  {SIGQUIT, "QUIT"},
        {SIGALRM, "ALRM"}, {SIGPIPE, "PIPE"}, {SIGKILL, "KILL"}};
    const std::vector<std::pair<std::string, std::vector<std::string>>> operations = {
        {"set 8 settings", set_command(zentak, true)},
        {"set 16-bit", {zentak, "set", "trigger=1000", "repeat=2000"}},
        {"monitor", {zentak, "monitor", "--count", "20", "--interval", "1"}},
    };
    std::map<std::string, Tally> table;
    Tally all;
    for (int round = 0; round < rounds; ++round) {
        for (const auto &[operation, args] : operations) {
            for (const auto &[signal, signal_name] : signals) {
                if (signal == SIGKILL && !recorded) continue;
                for (int moment_us = 1000; moment_us <= 9000; moment_us += 1000) {
                    const Outcome baseline = run(set_command(zentak, false));
                    if (baseline.status != 0) {
                        std::fprintf(stderr, "baseline set failed: %s", baseline.err.c_str());
                        return 2;
                    }
                    const Outcome cut = run(args, moment_us + round * 333, signal);
                    const Outcome info = run({zentak, "info"});
                    Tally &t = table[operation + " / " + signal_name];
                    ++t.runs;
                    if (cut.status == 128 + signal) ++t.stopped;
                    const bool reads_only = operation == "monitor";
                    bool right = info.status == 0 &&
                                 info.out.find("firmware version  1.0\n") != std::string::npos;
                    bool named = false;
                    for (const Setting &s : settings) {
                        const long v = info_value(info.out, s.name);
                        const bool may_change =
                            !reads_only &&
                            (operation != "set 16-bit" || std::strcmp(s.name, "trigger") == 0 ||
                             std::strcmp(s.name, "repeat") == 0);
                        if (v == s.before || (may_change && v == static_cast<long>(s.after)))
                            continue;
                        right = false;
                        if (info.err.find(std::string("check it: zentak get ") + s.name) !=
                            std::string::npos)
                            named = true;
                    }
                    if (right)
                        ++t.whole;
                    else if (named)
                        ++t.told;
                    else {
                        ++t.wrong;
                        std::fprintf(stderr, "wrong after %s, %s at %d us (status %d):\n%s%s\n",
                                     operation.c_str(), signal_name, moment_us, cut.status,
                                     info.out.c_str(), info.err.c_str());
                    }
                }
            }
        }
    }
    std::printf("%-24s %5s %8s %6s %5s %6s\n", "operation / signal", "runs", "stopped", "whole",
                "told", "wrong");
    for (const auto &[name, t] : table) {
        std::printf("%-24s %5d %8d %6d %5d %6d\n", name.c_str(), t.runs, t.stopped, t.whole, t.told,
                    t.wrong);
        all.runs += t.runs, all.stopped += t.stopped, all.whole += t.whole, all.told += t.told,
            all.wrong += t.wrong;
    }
    std::printf("%-24s %5d %8d %6d %5d %6d\n", "all", all.runs, all.stopped, all.whole, all.told,
                all.wrong);

    // `zentak detect` (reads only, no -y) over and over beside `zentak info`
    // runs: no info may read another's reply bytes.
    // The scanner stops between two runs of detect when asked, so that none
    // is left running when this program ends.
    const pid_t scanner = fork();
    if (scanner == 0) {
        signal(SIGTERM, [](int) { stop_scanning = 1; });
        for (int i = 0; i < 2000 && stop_scanning == 0; ++i) run({zentak, "detect"});
        _exit(0);
    }
    int info_runs = 0, info_wrong = 0;
    const Outcome baseline = run(set_command(zentak, false));
    for (; info_runs < 150 * rounds; ++info_runs) {
        const Outcome info = run({zentak, "info"});
        bool right = info.status == 0 &&
                     info.out.find("firmware version  1.0\n") != std::string::npos &&
                     info.out.find("device ID         0x2d01\n") != std::string::npos;
        for (const Setting &s : settings)
            if (info_value(info.out, s.name) != static_cast<long>(s.before)) right = false;
        if (!right) ++info_wrong;
    }
    kill(scanner, SIGTERM);
    waitpid(scanner, nullptr, 0);
    std::printf("info beside detect: %d runs, %d wrong\n", info_runs, info_wrong);
    return all.wrong == 0 && info_wrong == 0 && baseline.status == 0 ? 0 : 1;
}
