// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The device's discovery config before the module has answered, without
// readings, and the per-entity topics of earlier versions. (The config
// against Home Assistant's schema: test_bridge.py.)
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "mqtt/discovery.h"

namespace {

TEST(MqttDiscovery, AModuleNotYetHeardFromHasNoVersionsAndReadingsCanBeLeftOut) {
    const mqtt::Topics topics("zentak/door");
    mqtt::DeviceInfo device{"door", "", std::nullopt, {"KEY_1", "KEY_2"}, false, {}, {}, {}, {}};
    const mqtt::Message first = mqtt::device_config("ha", topics, device);
    EXPECT_EQ(first.topic, "ha/device/door/config");
    const auto config = nlohmann::json::parse(first.payload);
    EXPECT_FALSE(config["device"].contains("sw_version"));
    EXPECT_EQ(config["device"]["identifiers"], nlohmann::json::array({"zentak-door"}));
    // Rows, clear, the backlight's light, contrast, key, a trigger per key,
    // eight settings, restore, firmware, ID, bridge version, three counts;
    // and the Backlight number of earlier versions, as removed.
    EXPECT_EQ(config["components"].size(), 2u + 1 + 2 + 1 + 2 + 8 + 1 + 6 + 1);
    EXPECT_EQ(config["components"]["backlight"], nlohmann::json({{"platform", "number"}}));
    EXPECT_EQ(config["components"]["light"]["brightness_command_topic"],
              "zentak/door/display/backlight/set");
    EXPECT_EQ(config["components"]["light"]["command_topic"], "zentak/door/display/light/set");
    EXPECT_EQ(config["components"]["trigger_KEY_2_press"]["subtype"], "KEY_2");
    EXPECT_EQ(config["components"]["setting_keySize"]["name"], "Key buffer size");

    device.firmware = "2.1";
    device.id = 0x2d01;
    device.readings = true;
    const auto later = nlohmann::json::parse(mqtt::device_config("ha", topics, device).payload);
    EXPECT_EQ(later["components"].size(), config["components"].size() + 16);
    EXPECT_EQ(later["device"]["sw_version"], "2.1");
    EXPECT_EQ(later["device"]["hw_version"], "0x2d01");
}

TEST(MqttDiscovery, TheEarlierPerEntityTopicsAreEveryEntityWithReadingsAndNoTriggers) {
    const mqtt::DeviceInfo device{"door", "", std::nullopt, {"KEY_1"}, false, {}, {}, {}, {}};
    const auto topics = mqtt::per_entity_config_topics("homeassistant", device);
    // The light's too, and the Backlight number's, which it replaced.
    EXPECT_EQ(topics.size(), 2u + 1 + 2 + 1 + 8 + 1 + 6 + 16 + 1);
    for (const char *t :
         {"homeassistant/text/door/row1/config", "homeassistant/number/door/setting_keySize/config",
          "homeassistant/sensor/door/delta8/config", "homeassistant/number/door/backlight/config",
          "homeassistant/light/door/light/config"})
        EXPECT_NE(std::find(topics.begin(), topics.end(), t), topics.end()) << t;
}

TEST(MqttTopics, ASettingCommandTakesEitherSpellingAndNothingElse) {
    const mqtt::Topics topics("zentak/door");
    const struct {
        const char *topic;
        const char *setting;  // null: none
    } cases[] = {
        {"zentak/door/setting/keySize/set", "keySize"},
        {"zentak/door/setting/key_size/set", "keySize"},
        {"zentak/door/setting/default_bl/set", "defaultBL"},
        {"zentak/door/setting/trigger/set", "trigger"},
        {"zentak/door/setting/keysize/set", nullptr},
        {"zentak/door/setting/key_size", nullptr},
        {"zentak/door/setting//set", nullptr},
        {"zentak/other/setting/trigger/set", nullptr},
        {"zentak/door/setting/trigger/x/set", nullptr},
    };
    for (const auto &c : cases) {
        const zentak::KeypadSetting *s = topics.setting_of_command(c.topic);
        EXPECT_STREQ(s != nullptr ? s->name : nullptr, c.setting) << c.topic;
    }
}

}  // namespace
