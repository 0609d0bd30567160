// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The discovery configs of one module.
#include "mqtt/discovery.h"

#include <cstdio>
#include <tuple>

#include <nlohmann/json.hpp>

#include "mqtt/payloads.h"
#include "zentak/zentak.h"

namespace mqtt {

namespace {

using Json = nlohmann::ordered_json;

struct Builder {
    const std::string &discovery_prefix;
    const Topics &topics;
    const DeviceInfo &device;
    std::vector<Message> out;

    // The board's own name, so that an ACL can give it its configs (homeassistant/+/%u/#).
    std::string node_id() const { return device.node; }

    Json device_block() const {
        Json block = {{"identifiers", Json::array({"zentak-" + node_id()})},
                      {"name", "zentak " + device.node},
                      {"manufacturer", "zentak"},
                      {"model", "zentak keypad-display module"}};
        if (!device.firmware.empty()) block["sw_version"] = device.firmware;
        if (device.id) {
            char id[16];
            std::snprintf(id, sizeof id, "0x%04x", *device.id);
            block["hw_version"] = id;
        }
        return block;
    }

    // What every entity has; extra holds the platform's own fields.
    void add(const char *component, const std::string &object, const std::string &name,
             Json extra) {
        Json config = {{"name", name}, {"unique_id", "zentak-" + node_id() + "-" + object}};
        for (auto &[key, value] : extra.items()) config[key] = value;
        config["availability"] = Json::array(
            {{{"topic", topics.bridge_availability}}, {{"topic", topics.module_availability}}});
        config["availability_mode"] = "all";
        config["device"] = device_block();
        config["origin"] = {{"name", "zentak-mqtt"}, {"sw_version", ZENTAK_VERSION_STRING}};
        out.push_back(
            {discovery_prefix + "/" + component + "/" + node_id() + "/" + object + "/config",
             config.dump()});
    }
};

}  // namespace

std::vector<Message> discovery_configs(const std::string &discovery_prefix, const Topics &topics,
                                       const DeviceInfo &device) {
    Builder b{discovery_prefix, topics, device, {}};
    for (int row = 0; row < 2; ++row) {
        b.add("text", "row" + std::to_string(row + 1), "Display row " + std::to_string(row + 1),
              {{"command_topic", topics.row_command[row]},
               {"state_topic", topics.row_state[row]},
               {"min", 0},
               {"max", row_length},
               {"mode", "text"},
               {"qos", 1}});
    }
    b.add("button", "clear", "Clear display",
          {{"command_topic", topics.clear_command}, {"payload_press", "PRESS"}, {"qos", 1}});
    for (const auto &[object, name, command, state] :
         {std::tuple{"backlight", "Backlight", topics.backlight_command, topics.backlight_state},
          std::tuple{"contrast", "Contrast", topics.contrast_command, topics.contrast_state}}) {
        b.add("number", object, name,
              {{"command_topic", command},
               {"state_topic", state},
               {"min", 0},
               {"max", 255},
               {"step", 1},
               {"mode", "slider"},
               {"qos", 1}});
    }
    b.add("event", "key", "Key",
          {{"state_topic", topics.key_event},
           {"event_types", device.event_types},
           {"device_class", "button"},
           {"qos", 1}});
    for (const zentak::KeypadSetting &s : zentak::keypad_settings) {
        b.add("number", std::string("setting_") + s.name, std::string("Setting ") + s.name,
              {{"command_topic", topics.setting_command(s)},
               {"state_topic", topics.setting_state(s)},
               {"min", 0},
               {"max", s.max()},
               {"step", 1},
               {"mode", "box"},
               {"unit_of_measurement", s.unit},
               {"entity_category", "config"},
               {"qos", 1}});
    }
    b.add("button", "restore_defaults", "Restore default settings",
          {{"command_topic", topics.restore_defaults_command},
           {"payload_press", "PRESS"},
           {"entity_category", "config"},
           {"qos", 1}});
    if (!device.panel_notify.empty())
        b.add("notify", "panel_message", "Message",
              {{"command_topic", device.panel_notify}, {"qos", 1}});
    b.add("sensor", "version", "Firmware version",
          {{"state_topic", topics.version}, {"entity_category", "diagnostic"}});
    b.add("sensor", "id", "Device ID",
          {{"state_topic", topics.device_id}, {"entity_category", "diagnostic"}});
    if (device.readings) {
        for (int channel = 1; channel <= 8; ++channel) {
            for (const char *kind : {"average", "delta"}) {
                const std::string n = std::to_string(channel);
                b.add("sensor", std::string(kind) + n, std::string("Channel ") + n + " " + kind,
                      {{"state_topic", topics.readings},
                       {"value_template", std::string("{{ value_json.") + kind + "[" +
                                              std::to_string(channel - 1) + "] }}"},
                       {"state_class", "measurement"},
                       {"entity_category", "diagnostic"},
                       {"enabled_by_default", false}});
            }
        }
    }
    return std::move(b.out);
}

}  // namespace mqtt
