// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The poll loop and its back-off.
#include "daemon/loop.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "daemon/loss_spell.h"

namespace zentak::daemon {

namespace {

// Said once with an outage that may have cost a key.
constexpr const char *lost_note =
    "; a key code may be lost (the module handed it out, its reply did not arrive)";

// Transient failures in a row that make an outage worth a line.
constexpr unsigned glitch_polls = 3;

std::string key_codes(uint64_t n) {
    return std::to_string(n) + (n == 1 ? " key code" : " key codes");
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace

LoopOutcome run_loop(const Keymap &keymap, const LoopSettings &settings, LoopIo &io) {
    LoopOutcome outcome;
    std::bitset<256> unmapped_seen;
    unsigned failures = 0;     // failed polls in a row
    uint64_t lost_in_run = 0;  // key codes those may have lost
    bool said = false;         // the run was logged as it began
    bool lost_said = false;    // and a lost key code with it
    LossSpell glitch_losses;   // key codes lost in lone glitches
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

        outcome.lost += result.lost;
        Nanos wait = settings.interval;
        if (result.error != 0) {
            // A glitch of the bus is no outage: it is said only when it
            // lasts, or when it may have cost a key.
            const bool glitch = result.transient;
            ++failures;
            lost_in_run += result.lost;
            if (!said && (!glitch || failures == glitch_polls)) {
                io.log(Level::warning,
                       "no answer from " + settings.module + ": " + reason(result.error) +
                           (lost_in_run != 0 ? lost_note : "") +
                           "; trying again at growing intervals, up to " +
                           std::to_string(longest_retry.count() / 1000000000) + " s");
                said = true;
                lost_said = lost_in_run != 0;
            } else if (said && !lost_said && result.lost != 0) {
                io.log(Level::warning, "no answer from " + settings.module + " still" + lost_note);
                lost_said = true;
            }
            wait = retry_delay(settings.interval, failures);
        } else if (failures != 0) {
            if (said)
                io.log(Level::notice,
                       settings.module + " answers again, after " + std::to_string(failures) +
                           " failed " + (failures == 1 ? "poll" : "polls") +
                           (lost_in_run == 0
                                ? std::string()
                                : "; " + std::to_string(lost_in_run) + " key " +
                                      (lost_in_run == 1 ? "code" : "codes") + " may be lost in " +
                                      (failures == 1 ? "it" : "them")));
            else if (glitch_losses.begins(lost_in_run, io.now()))
                io.log(Level::warning,
                       "a bus error on " + settings.module + " cost " + key_codes(lost_in_run) +
                           " (the module handed it out, its reply did not arrive); more are "
                           "totalled every " +
                           std::to_string(glitch_losses.every_seconds()) + " s while they go on");
            failures = 0;
            lost_in_run = 0;
            said = false;
            lost_said = false;
        }
        if (const uint64_t more = glitch_losses.due(io.now()))
            io.log(Level::warning,
                   std::to_string(more) + " more " + (more == 1 ? "key code" : "key codes") +
                       " may be lost in bus errors on " + settings.module + " in the last " +
                       std::to_string(glitch_losses.every_seconds()) + " s, " +
                       std::to_string(glitch_losses.total()) + " in all in this spell");
        const Nanos deadline = std::max(started + wait, io.now());
        if (!io.wait_until(deadline)) return outcome;
    }
}

}  // namespace zentak::daemon
