// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The panel file (YAML, named by panel_file in mqtt.conf): the values taken
// from MQTT topics, the icons, the pages and the keys that turn them. Read
// whole and checked at start, so that a mistake stops the bridge before it
// touches the display; every error is "FILE:LINE: what is wrong".
#ifndef ZENTAK_MQTT_PANEL_PANEL_FILE_H
#define ZENTAK_MQTT_PANEL_PANEL_FILE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/panel/backlight.h"
#include "mqtt/panel/menu.h"
#include "mqtt/panel/messages.h"
#include "mqtt/panel/template.h"

namespace mqtt::panel {

// Far more than a panel of every page a board would show; a longer file is a mistake.
inline constexpr size_t max_panel_file_size = 256 * 1024;
inline constexpr size_t max_pages = 64, max_values = 256, max_icons = 8;

// A value: a topic's payload, or one field of its JSON ("a.b" goes down).
struct ValueConfig {
    std::string name, topic;
    std::vector<std::string> field;  // empty: the payload itself
};

struct IconConfig {
    std::string name;
    std::array<uint8_t, 8> rows{};  // five pixels a row, top first
};

struct Condition {
    int value = -1;
    enum class Op { equals, not_equals, above, below } op = Op::equals;
    std::string text;   // equals, not_equals
    double number = 0;  // above, below
};

struct PageConfig {
    std::string name;
    Template rows[2];
    unsigned dwell_s = 5;  // 0: until a key turns it
    std::optional<Condition> when;
};

// Where messages come from: a plain topic and Home Assistant's notify entity.
struct MessagesConfig {
    std::string topic;   // empty: none
    bool notify = true;  // <prefix>/panel/message/set, a notify entity in Home Assistant
    MessageDefaults defaults;
};

struct PanelConfig {
    std::string file;
    MessagesConfig messages;
    MenuConfig menu;  // no items: no menu
    BacklightConfig backlight;
    std::vector<ValueConfig> values;
    std::vector<IconConfig> icons;
    std::vector<PageConfig> pages;
    int next_key = -1, previous_key = -1;  // Linux key codes; -1: none
    bool pass_keys = false;                // page keys go out as events too
};

// Parses the text of a panel file; NAME is what the messages call it.
std::optional<PanelConfig> parse_panel_text(std::string_view text, const std::string &name,
                                            std::string &error);
// Reads and parses the file at path.
std::optional<PanelConfig> load_panel_file(const std::string &path, std::string &error);

}  // namespace mqtt::panel

#endif
