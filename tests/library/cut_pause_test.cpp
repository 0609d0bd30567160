// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A program killed right as the transaction that needs a pause reaches the
// module, before it could note the pause anywhere: the next program to take
// the module still waits that pause before its first transaction. This
// program's own bus, on a device node of its own (the lock and the record
// need one), stamps each transaction's time in memory shared with its
// children and kills the child at a chosen transaction.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>

#include "tests/support/cases.h"
#include "zentak/zentak.h"

namespace {

struct Shared {
    long transactions;
    long kill_at;      // transaction (from 1) in which the process dies; 0: none
    int64_t cut_ns;    // when that transaction reached the module
    int64_t first_ns;  // the first transaction after it, by anyone
};

Shared *shared = nullptr;
std::string bus_path;

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void transaction() {
    const int64_t now = now_ns();
    if (shared->cut_ns != 0 && shared->first_ns == 0) shared->first_ns = now;
    if (++shared->transactions == shared->kill_at) {
        shared->cut_ns = now;
        raise(SIGKILL);  // it reached the module; the program never learns so
    }
}

// Where the library keeps the records of node's modules.
std::string record_path(const struct stat &node) {
    char path[128];
    std::snprintf(path, sizeof path, "/run/lock/zentak.%llx.%llu",
                  static_cast<unsigned long long>(node.st_dev),
                  static_cast<unsigned long long>(node.st_ino));
    return path;
}

struct CutCase : NamedCase {
    std::function<void(int)> operation;
    long kill_at;
    int64_t needed_ns;  // what the module needs after the transactions that went out
};

class KilledBeforeThePause : public testing::TestWithParam<CutCase> {};

TEST_P(KilledBeforeThePause, TheNextProgramStillWaitsIt) {
    const CutCase &c = GetParam();
    char folder[] = "/tmp/zentak-cut-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    bus_path = std::string(folder) + "/i2c";
    struct stat node {};
    if (mknod(bus_path.c_str(), S_IFCHR | 0660, makedev(1, 3)) != 0 ||
        stat(bus_path.c_str(), &node) != 0) {
        rmdir(folder);
        GTEST_SKIP() << "no device node of our own (mknod needs root)";
    }
    void *page =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    shared = new (page) Shared{0, c.kill_at, 0, 0};

    const pid_t pid = fork();
    if (pid == 0) {
        const int handle = zentak_join(0x3c);
        if (handle >= 0) c.operation(handle);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child was not killed at transaction " << c.kill_at;

    shared->kill_at = 0;
    const int handle = zentak_join(0x3c);
    ASSERT_GE(handle, 0);
    const bool record_kept = access(record_path(node).c_str(), F_OK) == 0;
    keysBuf(handle);
    zentak_close(handle);
    const Shared seen = *shared;
    unlink(record_path(node).c_str());
    unlink(bus_path.c_str());
    rmdir(folder);
    munmap(page, sizeof(Shared));
    shared = nullptr;

    ASSERT_NE(seen.first_ns, 0);
    if (!record_kept) GTEST_SKIP() << "no /run/lock that this user may write";
    EXPECT_GE(seen.first_ns - seen.cut_ns, c.needed_ns)
        << "the next transaction came " << (seen.first_ns - seen.cut_ns) / 1000 << " us after";
}

constexpr int64_t us = 1000, ms = 1000 * us;

INSTANTIATE_TEST_SUITE_P(Pauses, KilledBeforeThePause,
                         testing::Values(
                             // The cursor, then eight characters: 5 ms each once the last is in.
                             CutCase{"InTheLastCharacterOfAText",
                                     [](int h) { lcd_string(h, 1, 1, "12345678"); }, 9, 40 * ms},
                             CutCase{"InTheThirdCharacterOfAText",
                                     [](int h) { lcd_string(h, 2, 3, "12345678"); }, 4, 15 * ms},
                             CutCase{"InADisplayClear", [](int h) { lcd_clear(h); }, 1, 30 * ms},
                             CutCase{"InTheCursorHome", [](int h) { lcd_home(h); }, 1, 30 * ms},
                             CutCase{"InADisplayReset", [](int h) { lcd_reset(h); }, 1, 350 * ms},
                             CutCase{"InAModuleReset", [](int h) { sv3_reset(h); }, 1, 1 * ms},
                             CutCase{"InAKeyBufferClear", [](int h) { clrBuf(h); }, 1, 250 * us}),
                         ByName());

}  // namespace

// This program's bus: every transaction succeeds and is stamped; pauses
// return at once (the library's own wait for a cut pause is a nanosleep).
extern "C" int wiringPiI2CSetup(const int) { return open(bus_path.c_str(), O_RDWR | O_CLOEXEC); }
extern "C" int wiringPiI2CRead(int) {
    transaction();
    return 0;
}
extern "C" int wiringPiI2CWrite(int, int) {
    transaction();
    return 0;
}
extern "C" int wiringPiI2CWriteReg8(int, int, int) {
    transaction();
    return 0;
}
extern "C" void delay(unsigned int) {}
extern "C" void delayMicroseconds(unsigned int) {}
extern "C" int usleep(useconds_t) { return 0; }
