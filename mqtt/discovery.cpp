// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The discovery config of one module. Entity names follow Home Assistant's
// rule: they say what the entity is and never repeat the device's name,
// which Home Assistant puts in front.
#include "mqtt/discovery.h"

#include <cstdio>
#include <cstring>
#include <tuple>

#include <nlohmann/json.hpp>

#include "mqtt/payloads.h"
#include "zentak/zentak.h"

namespace mqtt {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char *replaced_backlight = "backlight";

struct Component {
    std::string platform, object;
    Json config;
};

// Every component of the device, in a fixed order; the object names stay
// those of the per-entity form, so the unique IDs stay too.
std::vector<Component> components(const Topics &topics, const DeviceInfo &device) {
    std::vector<Component> out;
    const auto add = [&](const char *platform, const std::string &object, const char *name,
                         Json extra) {
        Json config = {{"platform", platform},
                       {"name", name},
                       {"unique_id", "zentak-" + device.node + "-" + object}};
        for (auto &[key, value] : extra.items()) config[key] = value;
        out.push_back({platform, object, std::move(config)});
    };
    for (int row = 0; row < 2; ++row) {
        add("text", "row" + std::to_string(row + 1), row == 0 ? "Display row 1" : "Display row 2",
            {{"command_topic", topics.row_command[row]},
             {"state_topic", topics.row_state[row]},
             {"min", 0},
             {"max", row_length},
             {"mode", "text"}});
    }
    add("button", "clear", "Clear display",
        {{"command_topic", topics.clear_command}, {"payload_press", "PRESS"}});
    // The backlight as Home Assistant users know one: a light, on and off,
    // with the module's 0-255 as its brightness.
    add("light", "light", "Backlight",
        {{"command_topic", topics.light_command},
         {"state_topic", topics.light_state},
         {"payload_on", "ON"},
         {"payload_off", "OFF"},
         {"brightness_command_topic", topics.backlight_command},
         {"brightness_state_topic", topics.backlight_state},
         {"brightness_scale", 255}});
    add("number", "contrast", "Contrast",
        {{"command_topic", topics.contrast_command},
         {"state_topic", topics.contrast_state},
         {"min", 0},
         {"max", 255},
         {"step", 1},
         {"mode", "slider"}});
    add("event", "key", "Key",
        {{"state_topic", topics.key_event},
         {"event_types", device.event_types},
         {"device_class", "button"}});
    // A trigger per key, there from the start, so that an automation can
    // name a key before it was ever pressed. The module decodes one kind of
    // press (a held key is decoded again after the repeat time, as a press).
    for (const std::string &key : device.event_types) {
        Json trigger = {{"platform", "device_automation"},
                        {"automation_type", "trigger"},
                        {"topic", topics.key_event},
                        {"type", "button_short_press"},
                        {"subtype", key},
                        {"payload", key},
                        {"value_template", "{{ value_json.event_type }}"}};
        out.push_back({"device_automation", "trigger_" + key + "_press", std::move(trigger)});
    }
    for (const zentak::KeypadSetting &s : zentak::keypad_settings) {
        // No unit: the module counts in counts, codes, scans and ticks, none
        // of which Home Assistant knows (zentak-mqtt(8) says what each is).
        add("number", std::string("setting_") + s.name, setting_entity_name(s),
            {{"command_topic", topics.setting_command(s)},
             {"state_topic", topics.setting_state(s)},
             {"min", 0},
             {"max", s.max()},
             {"step", 1},
             {"mode", "box"},
             {"entity_category", "config"}});
    }
    add("button", "restore_defaults", "Restore default settings",
        {{"command_topic", topics.restore_defaults_command},
         {"payload_press", "PRESS"},
         {"entity_category", "config"}});
    // The panel's messages: Home Assistant's send_message text is the payload.
    if (!device.panel_pages.empty())
        add("select", "panel_page", "Page",
            {{"command_topic", device.panel_page_command},
             {"state_topic", device.panel_page_state},
             {"options", device.panel_pages}});
    if (!device.panel_notify.empty())
        add("notify", "panel_message", "Message", {{"command_topic", device.panel_notify}});
    add("sensor", "version", "Firmware version",
        {{"state_topic", topics.version}, {"entity_category", "diagnostic"}});
    add("sensor", "id", "Device ID",
        {{"state_topic", topics.device_id}, {"entity_category", "diagnostic"}});
    add("sensor", "bridge_version", "Bridge version",
        {{"state_topic", topics.bridge_version}, {"entity_category", "diagnostic"}});
    for (const auto &[object, name, field] :
         {std::tuple{"bus_errors", "Bus errors", "bus_errors"},
          std::tuple{"broker_reconnects", "Broker reconnects", "broker_reconnects"},
          std::tuple{"keys_lost", "Keys lost", "keys_lost"}}) {
        add("sensor", object, name,
            {{"state_topic", topics.diagnostics},
             {"value_template", std::string("{{ value_json.") + field + " }}"},
             {"state_class", "total_increasing"},
             {"entity_category", "diagnostic"}});
    }
    if (device.readings) {
        for (int channel = 1; channel <= 8; ++channel) {
            for (const char *kind : {"average", "delta"}) {
                const std::string n = std::to_string(channel);
                const std::string name = "Channel " + n + " " + kind;
                add("sensor", std::string(kind) + n, name.c_str(),
                    {{"state_topic", topics.readings},
                     {"value_template", std::string("{{ value_json.") + kind + "[" +
                                            std::to_string(channel - 1) + "] }}"},
                     {"state_class", "measurement"},
                     {"entity_category", "diagnostic"},
                     {"enabled_by_default", false}});
            }
        }
    }
    return out;
}

Json device_block(const DeviceInfo &device) {
    Json block = {{"identifiers", Json::array({"zentak-" + device.node})},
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

}  // namespace

const char *setting_entity_name(const zentak::KeypadSetting &s) {
    static constexpr std::pair<const char *, const char *> names[] = {
        {"trigger", "Touch threshold"},   {"hyst", "Hysteresis"},
        {"keyPtr", "Key buffer pointer"}, {"keySize", "Key buffer size"},
        {"debounce", "Debounce"},         {"repeat", "Key repeat time"},
        {"timebase", "Scan time base"},   {"defaultBL", "Default backlight"},
    };
    for (const auto &[library, entity] : names)
        if (std::strcmp(library, s.name) == 0) return entity;
    return s.name;
}

Message device_config(const std::string &discovery_prefix, const Topics &topics,
                      const DeviceInfo &device) {
    Json config = {{"device", device_block(device)},
                   {"origin", {{"name", "zentak-mqtt"}, {"sw_version", ZENTAK_VERSION_STRING}}},
                   {"availability", Json::array({{{"topic", topics.bridge_availability}},
                                                 {{"topic", topics.module_availability}}})},
                   {"availability_mode", "all"},
                   {"qos", 1},
                   {"components", Json::object()}};
    for (Component &c : components(topics, device))
        config["components"][c.object] = std::move(c.config);
    // The Backlight number of earlier versions, which the light replaces:
    // Home Assistant removes a component given by its platform alone.
    config["components"][replaced_backlight] = {{"platform", "number"}};
    return {discovery_prefix + "/device/" + device.node + "/config", config.dump()};
}

std::vector<std::string> per_entity_config_topics(const std::string &discovery_prefix,
                                                  const DeviceInfo &device) {
    DeviceInfo all = device;
    all.readings = true;  // whatever an earlier run published
    std::vector<std::string> out;
    for (const Component &c : components(Topics("-"), all))
        if (c.platform != "device_automation")
            out.push_back(discovery_prefix + "/" + c.platform + "/" + device.node + "/" + c.object +
                          "/config");
    out.push_back(discovery_prefix + "/number/" + device.node + "/" + replaced_backlight +
                  "/config");
    return out;
}

}  // namespace mqtt
