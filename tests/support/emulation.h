// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What a test can tell about the emulator it runs under, if any.
#ifndef ZENTAK_TESTS_EMULATION_H
#define ZENTAK_TESTS_EMULATION_H

#include <linux/i2c-dev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

// qemu-user answers ENOSYS to every ioctl it cannot translate, the I2C ones
// among them, so under it the i2c-dev provider never reaches the kernel. On a
// kernel a bad descriptor gives EBADF.
inline bool i2c_ioctls_reach_the_kernel() {
    const int saved = errno;
    const bool reached = !(ioctl(-1, I2C_SMBUS, nullptr) < 0 && errno == ENOSYS);
    errno = saved;
    return reached;
}

#define SKIP_WITHOUT_I2C_IOCTLS()                                                          \
    if (!i2c_ioctls_reach_the_kernel())                                                    \
    GTEST_SKIP() << "the emulator passes no I2C ioctl to the kernel (ENOSYS); the kernel " \
                    "test covers the i2c-dev provider on this architecture"

// qemu-user on this build machine crashes (armhf) or hangs (arm64) as soon
// as a program starts a second thread, while the boards themselves run
// threads fine. A child process tries one, and is given two seconds.
inline bool threads_run_here() {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        int value = 0;
        std::thread other([&value] { value = 1; });
        other.join();
        _exit(value == 1 ? 0 : 1);
    }
    int status = 0;
    for (int waited_ms = 0; waited_ms < 2000; waited_ms += 10) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // Not usleep(): the recorder stands in for it and does not wait.
        const timespec ten_ms{0, 10000000};
        nanosleep(&ten_ms, nullptr);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

#define SKIP_WITHOUT_THREADS()                                                      \
    if (!threads_run_here())                                                        \
    GTEST_SKIP() << "a second thread does not run under this emulator; the kernel " \
                    "test runs threads sharing one module on this architecture"

#endif
