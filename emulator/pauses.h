// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Notes a transaction that reaches the module sooner than it needs after a
// slow command (only the one right after it counts), or after a text (the
// first that is not one of its characters), as a real module would miss or
// garble it.
#ifndef ZENTAK_EMULATOR_PAUSES_H
#define ZENTAK_EMULATOR_PAUSES_H

#include <cstdint>
#include <string>
#include <vector>

namespace emu {

// Nanoseconds since the run began: the monotonic clock under zentak_emu, the
// virtual clock of emulator/provider.h in-process.
using Nanos = int64_t;

constexpr Nanos us(int64_t n) { return n * 1000; }
constexpr Nanos ms(int64_t n) { return n * 1000000; }

struct PauseViolation {
    std::string after;  // the slow command, e.g. "display clear [31, 0x01]"
    Nanos at = 0;       // when it arrived
    std::string next;   // the transaction that came too soon
    Nanos gap = 0;      // how long after
    Nanos needed = 0;   // how long the module needs
};

class PauseChecker {
  public:
    // Every transaction, before the module acts on it. text_data says it is a
    // display data byte for DDRAM, which continues a text rather than ends it.
    void arriving(Nanos now, const std::string &what, bool text_data);
    // After a slow command: the next transaction must wait this long.
    void require(Nanos now, Nanos needed, const std::string &after);
    // After a text character: the text as a whole needs 5 ms a character
    // once its last character is in. One that comes when those before have
    // had their whole time begins a text of its own.
    void text_character(Nanos now);

    const std::vector<PauseViolation> &violations() const { return violations_; }

  private:
    std::vector<PauseViolation> violations_;
    bool pending_ = false;
    Nanos since_ = 0, needed_ = 0;
    std::string after_;
    int text_length_ = 0;
    Nanos text_end_ = 0;
};

}  // namespace emu

#endif
