// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Command messages from the broker: each checked into what it asks of the
// module, or refused with a reason, before anything reaches the module; and
// the queue they wait in, one place per target, so that a flood of them
// never grows it or delays the key polls.
#ifndef ZENTAK_MQTT_COMMANDS_H
#define ZENTAK_MQTT_COMMANDS_H

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/payloads.h"
#include "mqtt/topics.h"
#include "zentak/charrom.h"

namespace mqtt {

enum class Target { row, clear, backlight, contrast, setting, restore_defaults, light };

struct Command {
    Target target = Target::clear;
    size_t index = 0;    // the row (0 or 1), or the setting's place in zentak::keypad_settings
    RowText row;         // Target::row
    unsigned value = 0;  // backlight, contrast or setting; light: 1 on, 0 off

    // Two commands for the same target: only the later one matters.
    bool same_target(const Command &other) const {
        return target == other.target && index == other.index;
    }
};

// The command of a message on one of the bridge's command topics; nullopt
// with error saying why it is refused (a topic of no command included).
std::optional<Command> decode_command(const Topics &topics, std::string_view topic,
                                      std::string_view payload, zentak::rom::Rom rom,
                                      std::string &error);

// What the error topic says of a refused command: {"topic": ..., "error": ...},
// valid JSON whatever bytes the topic and the reason hold.
std::string error_payload(std::string_view topic, std::string_view why);

// Commands in the order they came, at most one a target: a newer command
// takes the place of a waiting one for the same target, and goes last. So
// the queue never holds more than one entry per target, whatever comes in.
class CommandQueue {
  public:
    void add(Command command);
    std::optional<Command> take();
    // A command that failed goes first again, unless a newer one for its
    // target waits already.
    void retry(Command command);
    bool empty() const { return waiting_.empty(); }
    size_t size() const { return waiting_.size(); }
    // Commands that a newer one for the same target made unnecessary.
    unsigned long long replaced() const { return replaced_; }

  private:
    std::deque<Command> waiting_;
    unsigned long long replaced_ = 0;
};

}  // namespace mqtt

#endif
