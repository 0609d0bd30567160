// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Several processes and threads on one module at once, each making
// Version, ID, EEWrite and EEread calls, as programs that share a module do.
// Each worker writes a settings address of its own and reads it back; at
// the end the whole settings memory is compared with what it held before,
// so a command byte taken as another operation's argument shows.
//
// Usage: zentak_share_hammer [--unchecked] PROCESSES THREADS ROUNDS VERSION ID [ADDRESS]
// Exit 0 when every result was right, 1 when one was not, 2 on a bus failure.
// --unchecked makes the same calls and judges only bus failures, for a chip
// that keeps nothing written (the kernel's i2c-stub), whose trace tells
// instead.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "zentak/zentak.h"

namespace {

struct Run {
    int rounds;
    const char *version;
    uint16_t id;
    uint8_t address;
};

// The settings addresses the workers own: none of the keypad's (18 to 27).
constexpr uint8_t first_worker_address = 0x40;

std::atomic<long> wrong{0};
std::atomic<long> failed{0};

void work(const Run &run, int handle, uint8_t own_address) {
    char version[32];
    for (int round = 0; round < run.rounds; ++round) {
        zentak_clearError();
        Version(handle, version);
        if (std::strcmp(version, run.version) != 0) ++wrong;
        if (ID(handle) != run.id) ++wrong;
        const uint8_t value = static_cast<uint8_t>(round * 7 + own_address);
        EEWrite(handle, own_address, value);
        if (EEread(handle, own_address) != value) ++wrong;
        if (zentak_error() != 0) ++failed;
    }
}

// One process: its own connection, shared by its threads.
int worker_process(const Run &run, int process, int threads) {
    const int handle = zentak_join(run.address);
    if (handle < 0) {
        std::perror("zentak_share_hammer: zentak_join");
        return 2;
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work, std::cref(run), handle,
                          static_cast<uint8_t>(first_worker_address + process * threads + t));
    for (std::thread &thread : pool) thread.join();
    zentak_close(handle);
    std::printf("process %d: %ld wrong, %ld failed\n", process, wrong.load(), failed.load());
    if (failed != 0) return 2;
    return wrong != 0 ? 1 : 0;
}

bool read_memory(int handle, std::array<uint8_t, 256> &memory) {
    zentak_clearError();
    for (int address = 0; address < 256; ++address)
        memory[address] = EEread(handle, static_cast<uint8_t>(address));
    return zentak_error() == 0;
}

}  // namespace

int main(int argc, char **argv) {
    const bool unchecked = argc > 1 && std::strcmp(argv[1], "--unchecked") == 0;
    if (unchecked) --argc, ++argv;
    if (argc < 6 || argc > 7) {
        std::fputs(
            "Usage: zentak_share_hammer [--unchecked] PROCESSES THREADS ROUNDS VERSION ID "
            "[ADDRESS]\n",
            stderr);
        return 2;
    }
    const int processes = std::atoi(argv[1]);
    const int threads = std::atoi(argv[2]);
    const Run run{std::atoi(argv[3]), argv[4],
                  static_cast<uint16_t>(std::strtol(argv[5], nullptr, 0)),
                  static_cast<uint8_t>(argc == 7 ? std::strtol(argv[6], nullptr, 0) : 0x3c)};

    const int handle = zentak_join(run.address);
    std::array<uint8_t, 256> before{};
    if (handle < 0 || (!unchecked && !read_memory(handle, before))) {
        std::fputs("zentak_share_hammer: cannot read the settings memory\n", stderr);
        return 2;
    }
    std::vector<pid_t> children;
    for (int p = 1; p < processes; ++p) {
        const pid_t child = fork();
        if (child == 0) _exit(worker_process(run, p, threads));
        children.push_back(child);
    }
    int status = worker_process(run, 0, threads);
    for (const pid_t child : children) {
        int child_status = 0;
        waitpid(child, &child_status, 0);
        const int code = WIFEXITED(child_status) ? WEXITSTATUS(child_status) : 2;
        if (code > status) status = code;
    }

    if (unchecked) return status == 2 ? 2 : 0;
    std::array<uint8_t, 256> after{};
    if (!read_memory(handle, after)) return 2;
    const int workers = processes * threads;
    int changed = 0;
    for (int address = 0; address < 256; ++address) {
        const bool owned =
            address >= first_worker_address && address < first_worker_address + workers;
        if (!owned && before[address] != after[address]) {
            std::printf("settings address 0x%02x changed: 0x%02x -> 0x%02x\n", address,
                        before[address], after[address]);
            ++changed;
        }
    }
    if (changed != 0 && status == 0) status = 1;
    std::printf("%s\n", status == 0 ? "all results right" : "wrong results");
    return status;
}
