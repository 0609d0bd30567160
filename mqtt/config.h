// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak-mqtt's settings: a file of "key = value" lines (# comments), and
// the command line, where --key-name VALUE sets key_name and wins over the
// file. Every setting has one name in both.
#ifndef ZENTAK_MQTT_CONFIG_H
#define ZENTAK_MQTT_CONFIG_H

#include <cstdint>
#include <string>
#include <string_view>

#include "zentak/charrom.h"

namespace mqtt {

// Grouped by what the settings are for, not packed for size: a program has
// one of these.
struct Config {  // NOLINT(clang-analyzer-optin.performance.Padding)
    // The module.
    std::string bus;         // "1", "/dev/i2c-1"; empty: the library's default
    uint8_t address = 0x3c;  //
    std::string keymap;      // key map file (zentak_keyd's format); empty: codes 1-8 as KEY_1-KEY_8
    unsigned key_interval_ms = 50;  // how often the key buffer is asked
    // Where the keys come from while zentak_keyd holds them: its input
    // device; empty: the library's stable name (/dev/input/by-zentak/i2c-1-3c).
    std::string key_device;
    unsigned readings_interval_s = 30;  // channel readings at most this often; 0: never
    // The whole display sent again this often, 0: never. A module that lost
    // power between two key polls shows no error; this brings its picture back.
    unsigned refresh_interval_s = 0;
    zentak::rom::Rom rom = zentak::rom::Rom::a00;  // the display's, which row text is mapped to
    std::string panel_file;  // empty: no panel; the rows are the broker's alone

    // The broker.
    std::string host = "localhost";
    unsigned port = 0;      // 0: 1883, or 8883 with TLS
    std::string client_id;  // empty: zentak-<hostname>-<bus>-<address>
    std::string username;
    std::string password_file;  // empty: $CREDENTIALS_DIRECTORY/password when that exists
    unsigned keepalive_s = 30;
    int protocol = 5;  // 5 or 311 (MQTT 3.1.1)

    // TLS: on when asked for or when any file is given.
    bool tls = false;
    std::string tls_ca_file, tls_ca_dir, tls_cert, tls_key;
    bool tls_verify = true;  // off only when explicitly turned off

    // Topics.
    std::string prefix;  // empty: zentak/<hostname>-<bus>-<address>
    bool discovery = true;
    std::string discovery_prefix = "homeassistant";

    // What to do instead of running.
    bool remove = false;  // take the discovery configs and retained states away, then exit
    bool help = false, version = false;
    std::string config_file;  // where the settings came from, for messages
};

inline constexpr const char *default_config_file = "/etc/zentak/mqtt.conf";

// A configuration is a few dozen lines; a topic prefix far shorter than the
// 65535 bytes an MQTT topic may have, with room for what follows it.
inline constexpr size_t longest_config_file = 1 << 20;
inline constexpr size_t longest_prefix = 1024;

// A file's whole text, when it is no folder and holds at most most bytes;
// else false with errno's text or the size in error ("Is a directory",
// "larger than 1048576 bytes"). With mode, the file's permission bits.
bool read_small_file(const std::string &path, size_t most, std::string &text, std::string &error,
                     unsigned *mode = nullptr);

// Sets one setting from its text; false with error saying what is wrong.
bool set_value(Config &config, std::string_view key, std::string_view value, std::string &error);

// The text of a configuration file; error names it as "NAME:LINE: ...".
bool parse_config_text(Config &config, std::string_view text, const std::string &name,
                       std::string &error);

// The settings of a configuration file into config; a missing file is an
// error only when named, any other failure always.
bool read_config_file(Config &config, const std::string &file, bool named, std::string &error);

// The command line: -c FILE (default /etc/zentak/mqtt.conf, which may be
// missing only when not named; one that is there must be readable), then every other option over
// the file's settings.
bool parse_command_line(int argc, char **argv, Config &config, std::string &error);

// After parsing: settings that only make sense together.
bool check_config(const Config &config, std::string &error);

std::string usage();

}  // namespace mqtt

#endif
