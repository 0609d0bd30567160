// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A command that watches the module rides through a glitch of the bus or a
// short outage of the module, as zentak_keyd does: a failed look is tried
// again at the interval, then at growing intervals; a run of failures is
// said once, and each key code it may have cost; only one that lasts, or an
// adapter gone, ends the command.
#ifndef ZENTAK_TOOLS_ZENTAK_GLITCHES_H
#define ZENTAK_TOOLS_ZENTAK_GLITCHES_H

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tools/zentak/cli.h"
#include "zentak/zentak.h"

namespace cli {

class Glitches {
  public:
    // Failures in a row for this long end the command.
    static constexpr long give_up_ms = 10000;
    static constexpr long longest_wait_ms = 2000;

    explicit Glitches(uint8_t address) : address_(address) {}

    // After a failed look: the milliseconds to wait before the next, or -1
    // when the failure ends the command. key_lost: a key code may be gone
    // with it.
    long failed(int error, bool key_lost, long interval_ms) {
        const int fault = zentak_fault_class(error);
        // A module never reached is no glitch: a wrong address, say.
        if (!reached_ || (fault != ZENTAK_FAULT_TRANSIENT && fault != ZENTAK_FAULT_NO_ANSWER))
            return -1;
        const long now = now_ms();
        if (failures_++ == 0) since_ = now;
        if (now - since_ >= give_up_ms) return -1;
        // A lone glitch is no outage: said when it lasts. A failure that may
        // have cost a key code is said each time, so that every code the
        // module may have handed out and never shown is told.
        if (!said_ && (fault != ZENTAK_FAULT_TRANSIENT || failures_ == glitch_looks)) {
            warn(
                "no answer from the module at 0x%02x: %s%s; trying again at growing intervals, "
                "for up to %ld s",
                address_, std::strerror(error), key_lost ? lost_note : "", give_up_ms / 1000);
            said_ = true;
        } else if (key_lost && said_) {
            warn("no answer from the module at 0x%02x still%s", address_, lost_note);
        } else if (key_lost) {
            warn("a bus error with the module at 0x%02x (%s)%s", address_, std::strerror(error),
                 lost_note);
        }
        const long base = std::max(interval_ms, 20L);
        long wait = base;
        for (unsigned i = 1; i < failures_ && wait < longest_wait_ms; ++i) wait *= 2;
        return std::min(wait, std::max(base, longest_wait_ms));
    }

    // The module answered at least part of a look.
    void reached() { reached_ = true; }

    // After a look that worked: the next failure begins a new run.
    void answered() {
        reached_ = true;
        failures_ = 0;
        said_ = false;
    }

    // The key takes of a connection whose reply was lost so far.
    static uint32_t keys_lost(int handle) {
        zentak_fault_counts counts{};
        return zentak_faults(handle, &counts) == 0 ? counts.keys_lost : 0;
    }

  private:
    static constexpr unsigned glitch_looks = 3;
    static constexpr const char *lost_note =
        "; a key code may be lost (the module handed it out, its reply did not arrive)";

    static long now_ms() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000 + now.tv_nsec / 1000000;
    }

    uint8_t address_;
    unsigned failures_ = 0;
    long since_ = 0;
    bool reached_ = false;
    bool said_ = false;
};

}  // namespace cli

#endif
