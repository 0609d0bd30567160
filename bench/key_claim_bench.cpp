// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// What the key claim costs a key operation. The bus answers at once and the
// pauses return at once; the connection is a character device that carries
// locks as a bus device does (a pseudo-terminal). key() and keysBuf() make
// the same two transactions, so inside a hold (no sharing lock of their own)
// the difference between them is the claim check alone. Also: a key() that
// another process's claim refuses, and asking who holds the claim.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bus/wiringpi.h"
#include "zentak/zentak.h"

namespace {

const char *device_path = nullptr;

extern "C" int wiringPiI2CSetup(const int) {
    return open(device_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
}
extern "C" int wiringPiI2CRead(int) { return 0; }
extern "C" int wiringPiI2CWrite(int, int) { return 0; }
extern "C" int wiringPiI2CWriteReg8(int, int, int) { return 0; }

template <class Call>
double ns_per_call(long rounds, Call call) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rounds; ++i) call();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / static_cast<double>(rounds);
}

}  // namespace

int main(int argc, char **argv) {
    const long rounds = argc > 1 && std::atol(argv[1]) > 0 ? std::atol(argv[1]) : 1000000;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    device_path = ptsname(master);

    const int handle = zentak_join(0x3c);
    if (handle < 0 || zentak_claim_keys(handle) != 0) {
        std::perror("joining the module");
        return 1;
    }
    zentak_hold(handle);
    volatile uint8_t sink = 0;
    const double asked = ns_per_call(rounds, [&] { sink = keysBuf(handle); });
    const double taken = ns_per_call(rounds, [&] { sink = key(handle); });
    zentak_release(handle);
    std::printf("keysBuf() inside a hold (no claim check):     %8.1f ns\n", asked);
    std::printf("key() inside a hold, this process's claim:    %8.1f ns\n", taken);
    std::printf("claim check per key operation:                %8.1f ns (goal: under 1000 ns)\n",
                taken - asked);

    // Another process's claim: the key operation sends nothing and says EBUSY.
    const int other = zentak_join(0x3d);
    int ready[2];
    if (pipe(ready) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        const int h = zentak_join(0x3d);
        const char ok = zentak_claim_keys(h) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || ok != 'y') {
        std::fprintf(stderr, "the other process could not take the claim\n");
        return 1;
    }
    const double refused = ns_per_call(rounds / 10, [&] { sink = key(other); });
    int32_t pid = 0;
    const double asked_who =
        ns_per_call(rounds / 100, [&] { zentak_keys_holder(other, &pid, nullptr, 0); });
    std::printf("key() refused, another process's claim:       %8.1f ns\n", refused);
    std::printf("zentak_keys_holder(), another process's:      %8.1f ns\n", asked_who);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    (void)sink;
    zentak_close(other);
    zentak_close(handle);
    return pid == child ? 0 : 1;
}
