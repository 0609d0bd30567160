// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The discovery configs before the module has answered, and without
// readings. (Each config against Home Assistant's schema: test_bridge.py.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mqtt/discovery.h"

namespace {

TEST(MqttDiscovery, AModuleNotYetHeardFromHasNoVersionsAndReadingsCanBeLeftOut) {
    const mqtt::Topics topics("zentak/door");
    mqtt::DeviceInfo device{"door", "", std::nullopt, {"KEY_1"}, false, ""};
    const auto configs = mqtt::discovery_configs("ha", topics, device);
    ASSERT_EQ(configs.size(), 2u + 2 + 10 + 1 + 2);
    for (const auto &m : configs) {
        const auto config = nlohmann::json::parse(m.payload);
        EXPECT_FALSE(config["device"].contains("sw_version")) << m.topic;
        EXPECT_EQ(config["device"]["identifiers"], nlohmann::json::array({"zentak-door"}));
        EXPECT_EQ(m.topic.rfind("ha/", 0), 0u);
    }
    device.firmware = "2.1";
    device.id = 0x2d01;
    device.readings = true;
    const auto later = mqtt::discovery_configs("ha", topics, device);
    EXPECT_EQ(later.size(), configs.size() + 16);
    const auto config = nlohmann::json::parse(later.front().payload);
    EXPECT_EQ(config["device"]["sw_version"], "2.1");
    EXPECT_EQ(config["device"]["hw_version"], "0x2d01");
}

}  // namespace
