// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Threads sharing one connection on the recorder: every operation's
// transactions stay together, and a hold keeps the others out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/emulation.h"
#include "tests/support/recorder.h"
#include "zentak/zentak.h"

namespace {

constexpr int kHandle = 900;

int join_recorder() {
    rec::Script script;
    script.setup_result = kHandle;
    rec::reset(script);
    return zentak_join(0x3c);
}

// Two threads write the settings memory at once; each write's three
// transactions must lie together in the log, never split by the other's.
TEST(Sharing, OperationsOfTwoThreadsDoNotInterleave) {
    SKIP_WITHOUT_THREADS();
    const int handle = join_recorder();
    ASSERT_EQ(handle, kHandle);
    constexpr int rounds = 2000;
    auto writer = [handle](uint8_t address) {
        for (int i = 0; i < rounds; ++i) EEWrite(handle, address, address);
    };
    std::thread first(writer, 0x41);
    std::thread second(writer, 0x42);
    first.join();
    second.join();

    const std::vector<std::string> &log = rec::log();
    ASSERT_EQ(log.size(), 1u + 2 * rounds * 3);
    int split = 0;
    for (size_t i = 1; i + 2 < log.size(); i += 3) {
        const bool whole = log[i] == "write 0x91" && log[i + 1] == log[i + 2] &&
                           (log[i + 1] == "write 0x41" || log[i + 1] == "write 0x42");
        if (!whole) ++split;
    }
    EXPECT_EQ(split, 0);
    zentak_close(handle);
}

TEST(Sharing, HoldKeepsOtherThreadsOutUntilReleased) {
    SKIP_WITHOUT_THREADS();
    const int handle = join_recorder();
    ASSERT_EQ(zentak_hold(handle), 0);
    lcd_write(handle, 'a');
    std::thread other([handle] { lcd_write(handle, 'b'); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lcd_write(handle, 'c');
    EXPECT_EQ(rec::log(),
              (std::vector<std::string>{"setup 0x3c", "write 0x20 0x61", "write 0x20 0x63"}));
    ASSERT_EQ(zentak_release(handle), 0);
    other.join();
    EXPECT_EQ(rec::log().back(), "write 0x20 0x62");
    zentak_close(handle);
}

TEST(Sharing, OnlyTheHolderReleases) {
    SKIP_WITHOUT_THREADS();
    const int handle = join_recorder();
    ASSERT_EQ(zentak_hold(handle), 0);
    int other_result = 0;
    int other_errno = 0;
    std::thread other([&] {
        errno = 0;
        other_result = zentak_release(handle);
        other_errno = errno;
    });
    other.join();
    EXPECT_EQ(other_result, -1);
    EXPECT_EQ(other_errno, EPERM);
    EXPECT_EQ(zentak_release(handle), 0);
    zentak_close(handle);
}

// Runs body in a child process that a watchdog ends after five seconds, so
// that a hang is a failure: the child's exit status, or 128 + its signal.
int in_child_with_watchdog(const std::function<int()> &body) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(5);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A connection whose handle is a descriptor, so that it takes the lock
// between processes too: an unlinked temporary file stands for the bus.
int join_lockable() {
    char path[] = "/tmp/zentak-sharing-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    unlink(path);
    rec::Script script;
    script.setup_result = fd;
    rec::reset(script);
    return zentak_join(0x3c);
}

// One thread holds, one waits to operate, a third closes: whoever of the two
// gets the module after the release, nothing is left locked, and the next
// join and call work.
TEST(Sharing, CloseWhileAnotherThreadWaitsLeavesNothingLocked) {
    SKIP_WITHOUT_THREADS();
    const int status = in_child_with_watchdog([] {
        for (int round = 0; round < 20; ++round) {
            const int handle = join_lockable();
            if (handle < 0) return 5;
            if (zentak_hold(handle) != 0) return 1;
            std::thread waiter([handle] { key(handle); });
            std::thread closer([handle] { zentak_close(handle); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            zentak_release(handle);
            waiter.join();
            closer.join();
            zentak_close(handle);
        }
        const int handle = join_lockable();
        key(handle);
        return zentak_close(handle) == 0 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

// A bounded wait for the module: out of time it holds nothing and says so,
// against another thread's hold and another process's.
TEST(Sharing, HoldWithinGivesUpInTimeAndHoldsNothing) {
    SKIP_WITHOUT_THREADS();
    char path[] = "/tmp/zentak-within-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    rec::Script script;
    script.setup_result = fd;
    rec::reset(script);
    const int handle = zentak_join(0x3c);
    ASSERT_EQ(handle, fd);

    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        zentak_hold(handle);
        held = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        zentak_release(handle);
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    zentak_clearError();
    errno = 0;
    EXPECT_EQ(zentak_hold_within(handle, 30), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(zentak_error(), 0) << "running out of time is no bus failure";
    done = true;
    holder.join();
    ASSERT_EQ(zentak_hold_within(handle, 1000), 0);
    EXPECT_EQ(zentak_release(handle), 0);

    // Another process holds the same file through a descriptor of its own.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        rec::Script own;
        own.setup_result = open(path, O_RDWR);
        rec::reset(own);
        const int mine = zentak_join(0x3c);
        const char answer = zentak_hold(mine) == 0 ? 'x' : static_cast<char>(errno);
        (void)!write(ready[1], &answer, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the recorder owns usleep
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'x') << "the child's hold failed: " << std::strerror(byte);
    errno = 0;
    EXPECT_EQ(zentak_hold_within(handle, 30), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(zentak_hold_within(handle, 5000), 0) << "the child's hold ends with it";
    zentak_release(handle);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    zentak_close(handle);
    unlink(path);
}

TEST(Sharing, HoldOnAClosedHandleFails) {
    const int handle = join_recorder();
    ASSERT_EQ(zentak_close(handle), 0);
    errno = 0;
    EXPECT_EQ(zentak_hold(handle), -1);
    EXPECT_EQ(errno, EBADF);
}

// A handle whose descriptor takes no lock between processes (here a file
// open for reading only, as a descriptor a program inherits may be) is held
// against the process's threads, as a module nobody else shares.
TEST(Sharing, AHandleThatTakesNoLockIsStillHeld) {
    const int saved = dup(kHandle);
    const int read_only = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    ASSERT_EQ(dup2(read_only, kHandle), kHandle);
    close(read_only);
    const int handle = join_recorder();
    ASSERT_EQ(handle, kHandle);
    EXPECT_EQ(zentak_hold(handle), 0) << std::strerror(errno);
    EXPECT_EQ(zentak_release(handle), 0);
    EXPECT_EQ(zentak_close(handle), 0);
    if (saved >= 0) {
        dup2(saved, kHandle);
        close(saved);
    }
}

// fork() while the module is held, by the forking thread or another: the
// child joins and operates as a process of its own.
struct ForkCase : NamedCase {
    bool held_by_other_thread;
};

class ForkWhileHeld : public testing::TestWithParam<ForkCase> {};

TEST_P(ForkWhileHeld, ChildJoinsAndOperates) {
    SKIP_WITHOUT_THREADS();
    const int status = in_child_with_watchdog([] {
        const int handle = join_recorder();
        std::thread holder;
        std::atomic<bool> held{false}, done{false};
        if (GetParam().held_by_other_thread) {
            holder = std::thread([&] {
                zentak_hold(handle);
                held = true;
                while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                zentak_release(handle);
            });
            while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (zentak_hold(handle) != 0) {
            return 1;
        }
        const int child = in_child_with_watchdog([] {
            const int own = join_recorder();
            if (own < 0) return 3;
            key(own);
            zentak_hold(own);
            zentak_release(own);
            return zentak_close(own) == 0 ? 0 : 4;
        });
        done = true;
        if (holder.joinable()) holder.join();
        return child;
    });
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Sharing, ForkWhileHeld,
                         testing::Values(ForkCase{"HeldByTheForkingThread", false},
                                         ForkCase{"HeldByAnotherThread", true}),
                         ByName());

}  // namespace
