// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak_keyd's two figures: how long a key takes from the module's buffer
// to its event, and how much processor time the daemon spends while no key
// comes.
//
//   zentak_bench_keyd latency [--quick]
//       The daemon's loop, poll and real wait (signalfd and ppoll) in this
//       process on the in-process emulated module; keys enter the buffer at
//       random moments and each is timed to its event. Printed beside the
//       bound of the interval plus 2 ms.
//   zentak_bench_keyd idle SECONDS [--child] COMMAND...
//       Runs COMMAND (a zentak_keyd), and from a second in, for SECONDS,
//       takes its time on a processor as a share of one core; then stops it
//       with SIGTERM. With --child the daemon is COMMAND's child (as under
//       zentak_emu), and only the daemon is counted.
//
// Figures only: the status is non-zero when a part cannot run, never for a
// figure.
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "daemon/loop.h"
#include "daemon/module_poll.h"
#include "daemon/signal_clock.h"
#include "emulator/provider.h"
#include "zentak/zentak.h"

namespace {

using zentak::daemon::Nanos;

// The loop on the in-process module, with keys that enter its buffer at
// random moments. The module is looked at only by the loop's own thread: a
// key due at T goes into the buffer just before the first poll after T, which
// is when a poll of a real module would find it, and its latency counts from T.
class BenchIo : public zentak::daemon::LoopIo {
  public:
    BenchIo(emu::Module &module, int handle, zentak::daemon::SignalClock &clock, Nanos interval,
            int keys)
        : module_(module),
          handle_(handle),
          clock_(clock),
          gap_(0, static_cast<int>(interval.count() / 1000 * 13 / 10)),
          keys_(keys) {
        schedule();
    }
    Nanos now() override { return zentak::daemon::SignalClock::now(); }
    zentak::daemon::PollResult poll() override {
        if (!waiting_ && now() >= due_) {
            module_.press(1);
            waiting_ = true;
        }
        return zentak::daemon::poll_module(handle_);
    }
    bool send_key(uint8_t, int) override {
        latencies_ms.push_back(static_cast<double>((now() - due_).count()) / 1e6);
        waiting_ = false;
        schedule();
        return true;
    }
    bool wait_until(Nanos deadline) override {
        return static_cast<int>(latencies_ms.size()) < keys_ && clock_.wait_until(deadline);
    }
    void log(zentak::daemon::Level, const std::string &message) override {
        std::fprintf(stderr, "daemon: %s\n", message.c_str());
    }

    std::vector<double> latencies_ms;

  private:
    void schedule() {
        due_ = zentak::daemon::SignalClock::now() + std::chrono::microseconds(gap_(random_));
    }

    emu::Module &module_;
    int handle_;
    zentak::daemon::SignalClock &clock_;
    std::mt19937 random_{12345};
    std::uniform_int_distribution<int> gap_;  // us until the next key
    int keys_;
    Nanos due_{0};
    bool waiting_ = false;
};

int latency(bool quick) {
    // The daemon's own wait: ppoll on a signalfd for SIGTERM and SIGINT.
    zentak::daemon::SignalClock clock;
    if (!clock.ok()) {
        std::fprintf(stderr, "Error: %s\n", clock.error().c_str());
        return 1;
    }
    std::printf("%-10s %6s %10s %10s %10s %10s %10s\n", "interval", "keys", "mean ms", "p90 ms",
                "max ms", "bound ms", "in bound");
    for (const int interval_ms : {10, 50}) {
        emu::Module &module = emu::reset_provider();
        const int handle = zentak_join(0x3c);
        const int keys = quick ? 10 : 60;
        const Nanos interval = std::chrono::milliseconds(interval_ms);
        BenchIo io(module, handle, clock, interval, keys);
        zentak::daemon::run_loop(zentak::daemon::Keymap::builtin(), {interval, "the module"}, io);
        std::vector<double> &ms = io.latencies_ms;
        if (ms.empty()) return 1;
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (const double v : ms) sum += v;
        const auto within =
            std::count_if(ms.begin(), ms.end(), [&](double v) { return v <= interval_ms + 2; });
        const double count = static_cast<double>(ms.size());
        std::printf("%7d ms %6zu %10.3f %10.3f %10.3f %10d %9.0f%%\n", interval_ms, ms.size(),
                    sum / count, ms[ms.size() * 9 / 10], ms.back(), interval_ms + 2,
                    100.0 * static_cast<double>(within) / count);
    }
    return 0;
}

// The process's time on a processor so far, in ns (the scheduler's own
// count, finer than rusage's), or -1.
long long run_ns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    if (!(stat >> ns)) return -1;
    return ns;
}

// The first child of parent (the daemon that zentak_emu runs), or -1.
pid_t first_child(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    if (!(children >> child)) return -1;
    return child;
}

int idle(double seconds, bool of_child, char **command) {
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }
    // Start-up is not idling: the window opens a second in.
    usleep(1000000);
    const pid_t daemon = of_child ? first_child(pid) : pid;
    const long long start_ns = daemon > 0 ? run_ns(daemon) : -1;
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    usleep(static_cast<useconds_t>(seconds * 1e6));
    clock_gettime(CLOCK_MONOTONIC, &t1);
    const long long end_ns = daemon > 0 ? run_ns(daemon) : -1;
    if (daemon > 0) kill(daemon, SIGTERM);
    int status = 0;
    rusage used{};
    if (wait4(pid, &status, 0, &used) < 0) return 1;
    if (start_ns < 0 || end_ns < 0) {
        std::fprintf(stderr, "Error: the daemon's run time is not in /proc/PID/schedstat\n");
        return 1;
    }
    const double wall = static_cast<double>(t1.tv_sec - t0.tv_sec) +
                        static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e9;
    const double busy = static_cast<double>(end_ns - start_ns) / 1e9;
    std::printf("idle: %.3f %% of a core (%.3f ms on a processor in %.1f s)", 100.0 * busy / wall,
                busy * 1e3, wall);
    if (!of_child) {
        const double total =
            static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
            static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
        std::printf("; whole run with start-up: %.3f ms (rusage)", total * 1e3);
    }
    std::printf("\n");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "Error: %s ended with status %d\n", command[0], status);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "latency") == 0)
        return latency(argc >= 3 && std::strcmp(argv[2], "--quick") == 0);
    if (argc >= 4 && std::strcmp(argv[1], "idle") == 0) {
        const bool of_child = std::strcmp(argv[3], "--child") == 0;
        if (of_child && argc < 5) return 2;
        return idle(std::atof(argv[2]), of_child, argv + (of_child ? 4 : 3));
    }
    std::fputs(
        "Usage: zentak_bench_keyd latency [--quick]\n"
        "       zentak_bench_keyd idle SECONDS [--child] COMMAND...\n",
        stderr);
    return 2;
}
