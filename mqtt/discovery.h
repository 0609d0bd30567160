// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Home Assistant's MQTT discovery, device-based: one retained config for the
// module, with its device block, origin and availability once and every
// entity and device trigger among its components.
#ifndef ZENTAK_MQTT_DISCOVERY_H
#define ZENTAK_MQTT_DISCOVERY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/topics.h"

namespace mqtt {

struct DeviceInfo {
    std::string node;                      // "kiosk-1-3c"
    std::string firmware;                  // "1.0"; empty until the module answered
    std::optional<uint16_t> id;            // the module's device ID, once read
    std::vector<std::string> event_types;  // the key map's names
    bool readings = true;                  // channel readings are published
    std::string panel_notify;  // the panel's message topic, a notify entity; empty: none
    // The panel's pages, a select entity of the page shown; none: no panel.
    std::vector<std::string> panel_pages;
    std::string panel_page_state, panel_page_command;
};

struct Message {
    std::string topic, payload;
};

// The device's config, at "<discovery prefix>/device/<node>/config".
Message device_config(const std::string &discovery_prefix, const Topics &topics,
                      const DeviceInfo &device);

// Where bridges before device-based discovery put one config per entity
// ("<discovery prefix>/<component>/<node>/<object>/config"): cleared by
// --remove, and handed over to the device's config when found retained.
std::vector<std::string> per_entity_config_topics(const std::string &discovery_prefix,
                                                  const DeviceInfo &device);

// The payload that tells Home Assistant an entity's config moves to the
// device's config, so that the entity keeps its ID, name and history.
inline const std::string migrate_payload = R"({"migrate_discovery":true})";

// The names the entities of the keypad settings go by, "Key buffer size".
const char *setting_entity_name(const zentak::KeypadSetting &s);

}  // namespace mqtt

#endif
