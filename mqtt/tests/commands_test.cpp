// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Command messages checked into commands, peers' text made printable, and
// the queue that keeps one command a target.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mqtt/commands.h"

namespace {

TEST(MqttCommands, PeersTextIsPrintableUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain ä °", "plain ä °"},
        {"\xff", "\\xff"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"a\nb\r\t\x1b[31m\x7f", "a\\nb\\r\\t\\x1b[31m\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"\xc2\x85 and \xe2\x80\xa8", "\\u0085 and \\u2028"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate is no character
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mqtt::printable(c.in), c.out) << c.in;
        EXPECT_TRUE(mqtt::is_utf8(mqtt::printable(c.in)));
    }
}

TEST(MqttCommands, ARefusalIsValidJsonWhateverItEchoes) {
    const mqtt::Topics topics("zentak/t");
    for (const char *payload : {"\xff", "1\xe2\x82", "\xc3", "PRES\xc3"}) {
        for (const std::string &topic :
             {topics.backlight_command, topics.contrast_command, topics.clear_command,
              topics.restore_defaults_command, topics.setting_command(zentak::keypad_settings[0]),
              std::string("zentak/t/\xff/set")}) {
            std::string error;
            EXPECT_FALSE(
                mqtt::decode_command(topics, topic, payload, zentak::rom::Rom::a00, error));
            const nlohmann::json parsed = nlohmann::json::parse(mqtt::error_payload(topic, error));
            EXPECT_TRUE(mqtt::is_utf8(parsed["error"].get<std::string>())) << error;
        }
    }
}

TEST(MqttCommands, APayloadIsRefusedByItsLengthFirst) {
    const mqtt::Topics topics("zentak/t");
    std::string error;
    EXPECT_FALSE(mqtt::decode_command(topics, topics.row_command[0], std::string(256, 'x'),
                                      zentak::rom::Rom::a00, error));
    EXPECT_EQ(error, "the text has 256 characters; a row holds 16");
    EXPECT_FALSE(mqtt::decode_command(topics, topics.row_command[0], std::string(257, 'x'),
                                      zentak::rom::Rom::a00, error));
    EXPECT_EQ(error, "the payload has 257 bytes; a command has at most 256");
}

TEST(MqttCommands, TheQueueKeepsTheLatestCommandOfEachTargetInArrivalOrder) {
    const mqtt::Topics topics("zentak/t");
    mqtt::CommandQueue queue;
    std::string error;
    const auto add = [&](const std::string &topic, const std::string &payload) {
        queue.add(*mqtt::decode_command(topics, topic, payload, zentak::rom::Rom::a00, error));
    };
    for (int i = 0; i < 1000; ++i) add(topics.row_command[0], "text " + std::to_string(i));
    add(topics.clear_command, "PRESS");
    add(topics.backlight_command, "10");
    add(topics.row_command[0], "last");
    add(topics.backlight_command, "20");
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.replaced(), 1001u);  // 999 texts, then one more and a backlight
    std::optional<mqtt::Command> c = queue.take();
    EXPECT_EQ(c->target, mqtt::Target::clear);
    c = queue.take();
    EXPECT_EQ(c->target, mqtt::Target::row);
    EXPECT_EQ(c->row.shown, "last");
    c = queue.take();
    EXPECT_EQ(c->target, mqtt::Target::backlight);
    EXPECT_EQ(c->value, 20u);
    EXPECT_FALSE(queue.take());
}

TEST(MqttCommands, EachCommandTopicReachesItsTarget) {
    const mqtt::Topics topics("zentak/t");
    const zentak::KeypadSetting &last = std::end(zentak::keypad_settings)[-1];
    const struct {
        std::string topic, payload;
        mqtt::Target target;
        unsigned index;
        unsigned value;
    } cases[] = {
        {topics.row_command[0], "top", mqtt::Target::row, 0, 0},
        {topics.row_command[1], "bottom", mqtt::Target::row, 1, 0},
        {topics.clear_command, "PRESS", mqtt::Target::clear, 0, 0},
        {topics.restore_defaults_command, "PRESS", mqtt::Target::restore_defaults, 0, 0},
        {topics.backlight_command, "7", mqtt::Target::backlight, 0, 7},
        {topics.contrast_command, "9", mqtt::Target::contrast, 0, 9},
        {topics.light_command, "ON", mqtt::Target::light, 0, 1},
        {topics.light_command, "OFF", mqtt::Target::light, 0, 0},
        {topics.setting_command(last), "3", mqtt::Target::setting,
         std::size(zentak::keypad_settings) - 1, 3},
    };
    for (const auto &c : cases) {
        std::string error;
        const std::optional<mqtt::Command> command =
            mqtt::decode_command(topics, c.topic, c.payload, zentak::rom::Rom::a00, error);
        ASSERT_TRUE(command) << c.topic << ": " << error;
        EXPECT_EQ(command->target, c.target) << c.topic;
        EXPECT_EQ(command->index, c.index) << c.topic;
        EXPECT_EQ(command->value, c.value) << c.topic;
        if (c.target == mqtt::Target::row) {
            EXPECT_EQ(command->row.shown, c.payload);
        }
    }
    // The light takes Home Assistant's payloads as they are, nothing else.
    for (const std::string payload : {"on", "1", "ON ", "", "TOGGLE"}) {
        std::string error;
        EXPECT_FALSE(mqtt::decode_command(topics, topics.light_command, payload,
                                          zentak::rom::Rom::a00, error))
            << payload;
        EXPECT_EQ(error, "'" + payload + "' is neither ON nor OFF");
    }
    // The same ends under another prefix, or a prefix's look-alike, are no command.
    for (const std::string topic :
         {"zentak/other/display/row1/set", "zentak/tx/display/row1/set", "zentak/t/display/row1",
          "zentak/t//display/clear/set", "display/clear/set"}) {
        std::string error;
        EXPECT_FALSE(mqtt::decode_command(topics, topic, "PRESS", zentak::rom::Rom::a00, error))
            << topic;
        EXPECT_EQ(error, "no such command (zentak-mqtt(8) lists the topics)") << topic;
    }
}

}  // namespace
