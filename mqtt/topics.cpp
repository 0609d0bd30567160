// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Topic names and the settings table of zentak-mqtt.
#include "mqtt/topics.h"

#include <cstdio>

namespace mqtt {

Topics::Topics(const std::string &p) : prefix(p) {
    bridge_availability = prefix + "/bridge/availability";
    module_availability = prefix + "/module/availability";
    for (int row = 0; row < 2; ++row) {
        row_state[row] = prefix + "/display/row" + std::to_string(row + 1);
        row_command[row] = row_state[row] + "/set";
    }
    clear_command = prefix + "/display/clear/set";
    backlight_state = prefix + "/display/backlight";
    backlight_command = backlight_state + "/set";
    light_state = prefix + "/display/light";
    light_command = light_state + "/set";
    contrast_state = prefix + "/display/contrast";
    contrast_command = contrast_state + "/set";
    key_event = prefix + "/key";
    restore_defaults_command = prefix + "/restore_defaults/set";
    version = prefix + "/version";
    device_id = prefix + "/id";
    readings = prefix + "/readings";
    bridge_version = prefix + "/bridge/version";
    diagnostics = prefix + "/diagnostics";
    error = prefix + "/error";
    panel_page = prefix + "/panel/page";
}

std::vector<std::string> Topics::retained() const {
    std::vector<std::string> topics = {
        bridge_availability, module_availability, version,         device_id,      readings,
        bridge_version,      diagnostics,         backlight_state, contrast_state, row_state[0],
        row_state[1],        panel_page,          light_state};
    for (const zentak::KeypadSetting &s : zentak::keypad_settings)
        topics.push_back(setting_state(s));
    return topics;
}

const zentak::KeypadSetting *Topics::setting_of_command(std::string_view topic) const {
    const std::string head = prefix + "/setting/", tail = "/set";
    if (topic.size() <= head.size() + tail.size() || topic.compare(0, head.size(), head) != 0 ||
        topic.compare(topic.size() - tail.size(), tail.size(), tail) != 0)
        return nullptr;
    return zentak::find_keypad_setting(
        topic.substr(head.size(), topic.size() - head.size() - tail.size()));
}

namespace {

std::string safe(std::string name) {
    for (char &c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!keep) c = '_';
    }
    return name;
}

}  // namespace

std::string node_from_prefix(const std::string &prefix) {
    const size_t slash = prefix.rfind('/');
    return safe(slash == std::string::npos ? prefix : prefix.substr(slash + 1));
}

std::string default_node_name(const std::string &hostname, const std::string &bus_path,
                              uint8_t address) {
    // "/dev/i2c-1" gives "1"; a path of another form is kept whole, made safe below.
    std::string bus = bus_path;
    const size_t dash = bus.rfind("i2c-");
    if (dash != std::string::npos) bus = bus.substr(dash + 4);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", address);
    return safe(hostname + "-" + bus + "-" + hex);
}

}  // namespace mqtt
