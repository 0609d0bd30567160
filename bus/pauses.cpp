// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// The default provider's delay() and delayMicroseconds() on CLOCK_MONOTONIC:
// never shorter than asked, and spinning only the few microseconds by which
// a sleep's wake-up is uncertain, so that a single-core board keeps its
// processor for everything else.
//
// The timer slack is the program's to choose (prctl applies it to the calling
// thread and its children); the pauses learn the lateness it causes instead of
// changing it.
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "bus/pauses.h"
#include "bus/wiringpi.h"

namespace {

zentak::pauses::MonotonicClock monotonic;
constinit zentak::pauses::WakeLatency wake_latency;

}  // namespace

extern "C" void delay(unsigned int howLong) {
    zentak::pauses::pause_for(monotonic, wake_latency, howLong * 1000000LL,
                              zentak::pauses::millisecond_lead_ns);
}

extern "C" void delayMicroseconds(unsigned int howLong) {
    zentak::pauses::pause_for(monotonic, wake_latency, howLong * 1000LL,
                              zentak::pauses::microsecond_lead_ns);
}
