// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Runs whole programs side by side and prints their wall time and peak memory.
//
//   zentak_bench_runs [--runs N] [--peak-runs N] [--floor-ms F] [--quiet]
//                     ::: PROGRAM ARGS... [::: PROGRAM ARGS...]
//
// The programs take turns, one run each per round, so that a change in the
// machine's load falls on all of them alike. A run's wall time is taken from
// just before fork to the end of waitpid. With --floor-ms every program is set
// beside that floor: the ratio, and the time over it beside the limit of
// 1% + 2 ms. --quiet sends the programs' output to /dev/null. It only prints
// figures; its status is non-zero only when a program cannot be started or is
// killed.
//
// Peak memory is the program's own high-water resident set (VmHWM), read in
// separate runs (--peak-runs, 5 unless told, 0 for none) while the kernel
// holds the program stopped on its way out; the median is shown, as the share of the program's
// files that the kernel maps in at a fault varies from run to run. wait4's ru_maxrss would not do:
// it also counts what the child held before exec, a copy of this runner.
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int max_programs = 8;
constexpr int max_runs = 5000;
constexpr int max_peak_runs = 5;

struct Program {
    char **argv;  // a stretch of main's argv, ended by a null pointer
    double ms[max_runs];
    long peaks_kb[max_peak_runs];  // one per measuring run
    long peak_kb;
    int status;
};

Program programs[max_programs];
int program_count = 0;

double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One run; false when the program could not be started or died of a signal.
bool run(Program &p, int index, bool quiet) {
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(p.argv[0], p.argv);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    p.ms[index] = now_ms() - start;
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

// The VmHWM line of a process's status, in KiB; 0 when it cannot be read.
long high_water_kb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE *f = std::fopen(path, "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

// One run traced just enough to stop it at its exit, while its memory is
// still there to be read; false when it could not be started.
bool measure_peak(Program &p, int index) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execvp(p.argv[0], p.argv);
        _exit(127);
    }
    int status = 0;
    // The first stop is the one after exec.
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACEEXIT));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        long deliver = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            p.peaks_kb[index] = high_water_kb(pid);
        } else {
            deliver = WSTOPSIG(status);  // the program's own signal, passed on
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(deliver));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

int by_value(const void *a, const void *b) {
    const double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
    return (x > y) - (x < y);
}

int by_count(const void *a, const void *b) {
    const long x = *static_cast<const long *>(a), y = *static_cast<const long *>(b);
    return (x > y) - (x < y);
}

// The value at a fraction of the way through the sorted runs.
double at(const double *sorted, int count, double fraction) {
    return sorted[static_cast<int>(fraction * (count - 1) + 0.5)];
}

int usage() {
    std::fputs(
        "usage: zentak_bench_runs [--runs N] [--peak-runs N] [--floor-ms F] [--quiet]"
        " ::: PROGRAM ARGS... [::: PROGRAM ARGS...]\n",
        stderr);
    return 2;
}

void print_label(char **argv) {
    for (char **a = argv; *a; ++a) std::printf("%s%s", a == argv ? "" : " ", *a);
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    int runs = 100;
    int peak_runs = max_peak_runs;
    double floor_ms = -1;
    bool quiet = false;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], ":::") != 0; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--peak-runs") == 0 && i + 1 < argc)
            peak_runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--floor-ms") == 0 && i + 1 < argc)
            floor_ms = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else
            return usage();
    }
    // Each ::: becomes the end of the program before it.
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], ":::") != 0) continue;
        argv[i] = nullptr;
        if (i + 1 < argc && std::strcmp(argv[i + 1], ":::") != 0) {
            if (program_count == max_programs) return usage();
            programs[program_count++].argv = &argv[i + 1];
        }
    }
    if (program_count == 0 || runs < 1 || runs > max_runs || peak_runs < 0 ||
        peak_runs > max_peak_runs)
        return usage();

    for (int round = 0; round < runs; ++round) {
        for (int p = 0; p < program_count; ++p) {
            if (!run(programs[p], round, quiet)) {
                std::fprintf(stderr, "zentak_bench_runs: %s could not run or was killed\n",
                             programs[p].argv[0]);
                return 1;
            }
        }
    }

    for (int round = 0; round < peak_runs; ++round)
        for (int p = 0; p < program_count; ++p) measure_peak(programs[p], round);
    for (int p = 0; p < program_count; ++p) {
        std::qsort(programs[p].peaks_kb, peak_runs, sizeof(long), by_count);
        programs[p].peak_kb = peak_runs > 0 ? programs[p].peaks_kb[peak_runs / 2] : 0;
    }

    std::printf("%-6s %8s %8s %8s %8s %9s %6s", "runs", "min ms", "median", "p90", "max",
                "peak KiB", "status");
    if (floor_ms >= 0) std::printf(" %8s %7s %8s %8s", "floor", "ratio", "over ms", "allowed");
    std::printf("  program\n");
    double medians[max_programs];
    for (int p = 0; p < program_count; ++p) {
        Program &program = programs[p];
        std::qsort(program.ms, static_cast<size_t>(runs), sizeof(double), by_value);
        medians[p] = at(program.ms, runs, 0.5);
        char peak[24] = "-";
        if (peak_runs > 0) std::snprintf(peak, sizeof peak, "%ld", program.peak_kb);
        std::printf("%-6d %8.2f %8.2f %8.2f %8.2f %9s %6d", runs, program.ms[0], medians[p],
                    at(program.ms, runs, 0.9), program.ms[runs - 1], peak, program.status);
        if (floor_ms >= 0)
            std::printf(" %8.1f %7.4f %8.2f %8.2f", floor_ms,
                        floor_ms > 0 ? medians[p] / floor_ms : 0.0, medians[p] - floor_ms,
                        floor_ms * 0.01 + 2.0);
        std::printf("  ");
        print_label(program.argv);
    }
    if (program_count > 1) {
        const Program &last = programs[program_count - 1];
        for (int p = 0; p + 1 < program_count; ++p) {
            std::printf("median %.2fx", medians[p] / medians[program_count - 1]);
            if (peak_runs > 0)
                std::printf(", peak memory %.2fx",
                            static_cast<double>(programs[p].peak_kb) /
                                static_cast<double>(last.peak_kb > 0 ? last.peak_kb : 1));
            std::printf(" of the last: ");
            print_label(programs[p].argv);
        }
    }
    return 0;
}
