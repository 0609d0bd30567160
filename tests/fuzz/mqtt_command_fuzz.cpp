// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak-mqtt's command messages, any topic and payload, with the JSON
// encoding in the loop: a message is either a command whose texts are
// valid UTF-8, or a refusal whose error payload is valid JSON; whatever a
// peer's text holds, its printable form is UTF-8 without a control
// character; and the queue keeps one command a target.
//
// Input: byte 0 picks the topic (below the count of command topics: that
// one; else the topic is the bytes up to the first NUL), then the payload.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mqtt/commands.h"

namespace {

[[noreturn]] void fault(const char *what, const std::string &text) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, mqtt::printable(text).c_str());
    std::abort();
}

void check_printable(const std::string &text) {
    const std::string shown = mqtt::printable(text);
    if (!mqtt::is_utf8(shown)) fault("printable text is not UTF-8", text);
    for (const char c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            fault("printable text holds a control character", text);
    // The JSON encoder takes it as it is.
    (void)nlohmann::json(shown).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const mqtt::Topics topics("zentak/fuzz");
    static const std::vector<std::string> command_topics = [] {
        std::vector<std::string> t = {topics.row_command[0],   topics.row_command[1],
                                      topics.clear_command,    topics.backlight_command,
                                      topics.contrast_command, topics.restore_defaults_command};
        for (const zentak::KeypadSetting &s : zentak::keypad_settings)
            t.push_back(topics.setting_command(s));
        return t;
    }();
    if (size < 1) return -1;
    const std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string topic, payload;
    if (data[0] < command_topics.size()) {
        topic = command_topics[data[0]];
        payload = input;
    } else {
        const size_t end = input.find('\0');
        topic = input.substr(0, end);
        payload = end == std::string::npos ? "" : input.substr(end + 1);
    }
    check_printable(topic);
    check_printable(payload);

    for (const zentak::rom::Rom rom : {zentak::rom::Rom::a00, zentak::rom::Rom::a02}) {
        std::string error;
        const std::optional<mqtt::Command> command =
            mqtt::decode_command(topics, topic, payload, rom, error);
        if (!command) {
            const nlohmann::json refusal = nlohmann::json::parse(mqtt::error_payload(topic, error));
            if (refusal.size() != 2 || !refusal["error"].is_string()) fault("refusal", payload);
            continue;
        }
        if (payload.size() > mqtt::longest_payload) fault("an oversized payload passed", payload);
        if (command->target == mqtt::Target::row) {
            if (command->row.codes.size() != mqtt::row_length) fault("row codes", payload);
            if (!mqtt::is_utf8(command->row.shown)) fault("row state is not UTF-8", payload);
            (void)nlohmann::json(command->row.shown).dump();
        }
        mqtt::CommandQueue queue;
        queue.add(*command);
        queue.add(*command);
        if (queue.size() != 1) fault("the queue holds a target twice", payload);
    }
    return 0;
}
