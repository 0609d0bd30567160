// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A signal that arrives in the middle of an operation waits for the end of
// its unit: this program's own bus raises it at a chosen transaction, and the
// handler notes how many transactions had been made when it ran.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/cases.h"
#include "zentak/zentak.h"

namespace {

volatile sig_atomic_t transactions = 0;
volatile sig_atomic_t raise_at = -1;  // transaction (from 1) after which the signal is raised
volatile sig_atomic_t raise_signal = 0;
volatile sig_atomic_t seen_after = -1;  // transactions made when the handler ran

void transaction() {
    transactions = transactions + 1;
    if (transactions == raise_at) raise(raise_signal);
}

void handler(int) { seen_after = transactions; }

struct SignalCase : NamedCase {
    int signal;
    std::function<void(int)> operation;
    int raise_at;
    int handled_after;  // the unit's last transaction
};

class DeferredSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(DeferredSignal, WaitsForTheEndOfTheUnit) {
    const SignalCase &c = GetParam();
    struct sigaction action {};
    action.sa_handler = handler;
    struct sigaction old {};
    ASSERT_EQ(sigaction(c.signal, &action, &old), 0);
    const int handle = zentak_join(0x3c);
    transactions = 0;
    seen_after = -1;
    raise_signal = c.signal;
    raise_at = c.raise_at;
    c.operation(handle);
    raise_at = -1;
    EXPECT_EQ(seen_after, c.handled_after);
    // and the program's own mask is back as it was
    sigset_t now;
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &now), 0);
    EXPECT_EQ(sigismember(&now, c.signal), 0);
    sigaction(c.signal, &old, nullptr);
    zentak_close(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Units, DeferredSignal,
    testing::Values(
        SignalCase{"InterruptInASettingsWrite", SIGINT, [](int h) { EEWrite(h, 21, 0); }, 1, 3},
        SignalCase{"TerminateBetweenTheHalvesOf16Bits", SIGTERM, [](int h) { trigger(h, 1000); }, 3,
                   6},
        SignalCase{"HangUpInASettingsRead", SIGHUP, [](int h) { EEread(h, 20); }, 2, 3},
        SignalCase{"QuitInAReadingBlock", SIGQUIT,
                   [](int h) {
                       uint16_t values[8];
                       average(h, values);
                   },
                   5, 17},
        SignalCase{"AlarmInTheVersion", SIGALRM,
                   [](int h) {
                       char text[8];
                       Version(h, text);
                   },
                   1, 3},
        SignalCase{"BrokenPipeInACustomCharacter", SIGPIPE,
                   [](int h) {
                       const uint8_t pattern[8] = {};
                       lcd_createChar(h, 1, pattern);
                   },
                   2, 9},
        // A hold spans units: the signal waits for the unit, not the hold.
        SignalCase{"InsideAHoldOnlyTheUnitWaits", SIGINT,
                   [](int h) {
                       zentak_hold(h);
                       EEWrite(h, 21, 0);
                       EEWrite(h, 22, 0);
                       zentak_release(h);
                   },
                   1, 3},
        // A long text lets a signal in between its characters.
        SignalCase{"ALongTextBetweenCharacters", SIGTERM,
                   [](int h) { lcd_string(h, 1, 1, "a long text for the display"); }, 3, 3}),
    ByName());

}  // namespace

// This program's bus: every transaction succeeds and is counted; pauses
// return at once.
extern "C" int wiringPiI2CSetup(const int) { return 900; }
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
