// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/pauses.h"

namespace emu {

constexpr Nanos per_text_character = ms(5);

void PauseChecker::arriving(Nanos now, const std::string &what, bool text_data) {
    if (pending_) {
        if (now - since_ < needed_)
            violations_.push_back({after_, since_, what, now - since_, needed_});
        pending_ = false;
    }
    if (text_length_ > 0 && !text_data) {
        const Nanos needed = per_text_character * text_length_;
        if (now - text_end_ < needed)
            violations_.push_back({"text of " + std::to_string(text_length_) + " character" +
                                       (text_length_ == 1 ? "" : "s"),
                                   text_end_, what, now - text_end_, needed});
        text_length_ = 0;
    }
}

void PauseChecker::require(Nanos now, Nanos needed, const std::string &after) {
    pending_ = true;
    since_ = now;
    needed_ = needed;
    after_ = after;
}

void PauseChecker::text_character(Nanos now) {
    // Characters that had their whole pause before this one came are done:
    // the module saw nothing in between (an instruction that it never
    // acknowledged, such as the next text's cursor address in a glitch), yet
    // what it needs now is this text's time, not theirs as well.
    if (text_length_ > 0 && now - text_end_ >= per_text_character * text_length_) text_length_ = 0;
    ++text_length_;
    text_end_ = now;
}

}  // namespace emu
