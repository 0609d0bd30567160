// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge's topics, all below one prefix.
#ifndef ZENTAK_MQTT_TOPICS_H
#define ZENTAK_MQTT_TOPICS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zentak/compound.hpp"

namespace mqtt {

struct Topics {
    explicit Topics(const std::string &prefix);

    std::string prefix;
    std::string bridge_availability, module_availability;
    std::string row_state[2], row_command[2];
    std::string clear_command;
    std::string backlight_state, backlight_command;
    std::string light_state, light_command;  // the backlight on or off: ON, OFF
    std::string contrast_state, contrast_command;
    std::string key_event;
    std::string restore_defaults_command;
    std::string version, device_id, readings;
    std::string bridge_version, diagnostics;
    std::string error;
    std::string panel_page;  // the panel's page, as mqtt/panel/panel.h names it

    // Every topic the bridge publishes retained (its states, availability
    // and diagnostics; not the discovery configs): what --remove empties.
    std::vector<std::string> retained() const;

    // A keypad setting of zentak/compound.hpp's table, by its library name.
    std::string setting_state(const zentak::KeypadSetting &s) const {
        return prefix + "/setting/" + s.name;
    }
    std::string setting_command(const zentak::KeypadSetting &s) const {
        return setting_state(s) + "/set";
    }
    // The setting a command topic names, in either spelling
    // (setting/keySize/set or setting/key_size/set), or null; its state is
    // always at setting_state(), under the library's name.
    const zentak::KeypadSetting *setting_of_command(std::string_view topic) const;
};

// The default name of a bridge: "<hostname>-<bus number>-<address in hex>",
// e.g. "kiosk-1-3c", with anything but letters, digits, - and _ as "_".
std::string default_node_name(const std::string &hostname, const std::string &bus_path,
                              uint8_t address);

// The last level of a prefix, made safe the same way: "zentak/door" gives "door".
std::string node_from_prefix(const std::string &prefix);

}  // namespace mqtt

#endif
