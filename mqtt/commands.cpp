// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Checking command messages, and the queue they wait in.
#include "mqtt/commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace mqtt {

std::optional<Command> decode_command(const Topics &topics, std::string_view topic,
                                      std::string_view payload, zentak::rom::Rom rom,
                                      std::string &error) {
    if (payload.size() > longest_payload) {
        error = "the payload has " + std::to_string(payload.size()) +
                " bytes; a command has at most " + std::to_string(longest_payload);
        return std::nullopt;
    }
    Command command;
    for (size_t row = 0; row < 2; ++row) {
        if (topic != topics.row_command[row]) continue;
        std::optional<RowText> text = parse_row(payload, error, rom);
        if (!text) return std::nullopt;
        command.target = Target::row;
        command.index = row;
        command.row = std::move(*text);
        return command;
    }
    if (topic == topics.clear_command || topic == topics.restore_defaults_command) {
        if (!parse_press(payload, error)) return std::nullopt;
        command.target = topic == topics.clear_command ? Target::clear : Target::restore_defaults;
        return command;
    }
    if (topic == topics.backlight_command || topic == topics.contrast_command) {
        const std::optional<unsigned> value = parse_value(payload, 255, error);
        if (!value) return std::nullopt;
        command.target = topic == topics.backlight_command ? Target::backlight : Target::contrast;
        command.value = *value;
        return command;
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
