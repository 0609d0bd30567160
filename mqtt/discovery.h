// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Home Assistant's MQTT discovery: one retained config per entity, each with
// its unique_id and the same device block, so that the module is one device
// with its display, keys, settings and diagnostics.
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
};

struct Message {
    std::string topic, payload;
};

// The configs, in a fixed order; "<discovery prefix>/<component>/<node>/<object>/config".
std::vector<Message> discovery_configs(const std::string &discovery_prefix, const Topics &topics,
                                       const DeviceInfo &device);

}  // namespace mqtt

#endif
