// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The poll loop and its back-off.
#include "keyd/loop.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace keyd {

Nanos retry_delay(Nanos interval, unsigned failures) {
    const Nanos cap = std::max(interval, longest_retry);
    Nanos delay = interval;
    for (unsigned i = 0; i < failures && delay < cap; ++i) delay *= 2;
    return std::min(delay, cap);
}

namespace {

std::string reason(int error) { return std::strerror(error); }

}  // namespace

LoopOutcome run_loop(const Keymap &keymap, const LoopSettings &settings, LoopIo &io) {
    LoopOutcome outcome;
    std::bitset<256> unmapped_seen;
    unsigned failures = 0;  // failed polls in a row
    for (;;) {
        const Nanos started = io.now();
        const PollResult result = io.poll();
        ++outcome.polls;
        for (const uint8_t code : result.codes) {
            ++outcome.codes;
            const int key = keymap.key_for(code);
            if (key != Keymap::unmapped) {
                if (!io.send_key(code, key)) {
                    outcome.end = LoopEnd::output_failed;
                    return outcome;
                }
                ++outcome.keys;
            } else if (!unmapped_seen.test(code)) {
                unmapped_seen.set(code);
                io.log(Level::notice, "key code " + std::to_string(code) +
                                          " has no key in the key map; dropped (and from now "
                                          "on without a word)");
            }
        }

        Nanos wait = settings.interval;
        if (result.error != 0) {
            if (failures == 0)
                io.log(Level::warning,
                       "no answer from " + settings.module + ": " + reason(result.error) +
                           "; trying again at growing intervals, up to " +
                           std::to_string(longest_retry.count() / 1000000000) + " s");
            ++failures;
            wait = retry_delay(settings.interval, failures);
        } else if (failures != 0) {
            io.log(Level::notice, settings.module + " answers again, after " +
                                      std::to_string(failures) + " failed " +
                                      (failures == 1 ? "poll" : "polls"));
            failures = 0;
        }
        const Nanos deadline = std::max(started + wait, io.now());
        if (!io.wait_until(deadline)) return outcome;
    }
}

}  // namespace keyd
