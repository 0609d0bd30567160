// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Checking command messages, and the queue they wait in.
#include "mqtt/commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace mqtt {

namespace {

using Decode = bool (*)(std::string_view payload, zentak::rom::Rom rom, Command &command,
                        std::string &error);

bool decode_row(std::string_view payload, zentak::rom::Rom rom, Command &command,
                std::string &error) {
    std::optional<RowText> text = parse_row(payload, error, rom);
    if (!text) return false;
    command.row = std::move(*text);
    return true;
}

bool decode_press(std::string_view payload, zentak::rom::Rom, Command &, std::string &error) {
    return parse_press(payload, error);
}

bool decode_level(std::string_view payload, zentak::rom::Rom, Command &command,
                  std::string &error) {
    const std::optional<unsigned> value = parse_value(payload, 255, error);
    if (!value) return false;
    command.value = *value;
    return true;
}

// Home Assistant's light: its payload_on and payload_off.
bool decode_switch(std::string_view payload, zentak::rom::Rom, Command &command,
                   std::string &error) {
    if (payload != "ON" && payload != "OFF") {
        error = "'" + printable(payload.substr(0, 64)) + "' is neither ON nor OFF";
        return false;
    }
    command.value = payload == "ON" ? 1 : 0;
    return true;
}

// The commands by their topic below the prefix (as Topics names them): what
// each asks for and how its payload is read. A command more is a line here
// and a handler in the bridge's table. The settings' topics follow after
// these, by the settings table.
struct CommandKind {
    std::string_view suffix;
    Target target;
    size_t index;
    Decode decode;
};

constexpr CommandKind command_kinds[] = {
    {"display/row1/set", Target::row, 0, decode_row},
    {"display/row2/set", Target::row, 1, decode_row},
    {"display/clear/set", Target::clear, 0, decode_press},
    {"restore_defaults/set", Target::restore_defaults, 0, decode_press},
    {"display/backlight/set", Target::backlight, 0, decode_level},
    {"display/contrast/set", Target::contrast, 0, decode_level},
    {"display/light/set", Target::light, 0, decode_switch},
};

}  // namespace

std::optional<Command> decode_command(const Topics &topics, std::string_view topic,
                                      std::string_view payload, zentak::rom::Rom rom,
                                      std::string &error) {
    if (payload.size() > longest_payload) {
        error = "the payload has " + std::to_string(payload.size()) +
                " bytes; a command has at most " + std::to_string(longest_payload);
        return std::nullopt;
    }
    Command command;
    const std::string_view head = topics.prefix;
    if (topic.size() > head.size() && topic.compare(0, head.size(), head) == 0 &&
        topic[head.size()] == '/') {
        const std::string_view suffix = topic.substr(head.size() + 1);
        for (const CommandKind &kind : command_kinds) {
            if (suffix != kind.suffix) continue;
            command.target = kind.target;
            command.index = kind.index;
            if (!kind.decode(payload, rom, command, error)) return std::nullopt;
            return command;
        }
    }
    if (const zentak::KeypadSetting *s = topics.setting_of_command(topic)) {
        const std::optional<unsigned> value = parse_value(payload, s->max(), error);
        if (!value) return std::nullopt;
        command.target = Target::setting;
        command.index = size_t(s - zentak::keypad_settings);
        command.value = *value;
        return command;
    }
    error = "no such command (zentak-mqtt(8) lists the topics)";
    return std::nullopt;
}

std::string error_payload(std::string_view topic, std::string_view why) {
    // JSON escapes control characters itself; bytes that are not UTF-8 it cannot.
    const auto text = [](std::string_view t) { return is_utf8(t) ? std::string(t) : printable(t); };
    const nlohmann::json error = {{"topic", text(topic)}, {"error", text(why)}};
    return error.dump();
}

void CommandQueue::add(Command command) {
    const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&](const Command &c) { return c.same_target(command); });
    if (same != waiting_.end()) {
        waiting_.erase(same);
        ++replaced_;
    }
    waiting_.push_back(std::move(command));
}

void CommandQueue::retry(Command command) {
    if (std::none_of(waiting_.begin(), waiting_.end(),
                     [&](const Command &c) { return c.same_target(command); }))
        waiting_.push_front(std::move(command));
}

std::optional<Command> CommandQueue::take() {
    if (waiting_.empty()) return std::nullopt;
    Command command = std::move(waiting_.front());
    waiting_.pop_front();
    return command;
}

}  // namespace mqtt
