// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak_keyd's command line.
#ifndef ZENTAK_KEYD_OPTIONS_H
#define ZENTAK_KEYD_OPTIONS_H

#include <cstdint>
#include <string>

namespace keyd {

struct Options {
    std::string bus;                     // -b: "1", "/dev/i2c-1"; empty for the library's default
    uint8_t address = 0x3c;              // -a
    unsigned interval_ms = 50;           // --interval
    std::string keymap_file;             // --keymap; empty for the built-in map
    std::string name = "zentak keypad";  // --name of the input device
    bool dry_run = false;                // --dry-run: print the keys instead of sending them
    std::string instance;                // --instance BUS-ADDR, as given; empty without
    bool help = false, version = false;
};

constexpr unsigned min_interval_ms = 1, max_interval_ms = 30000;

// Fills options from argv (getopt_long). On a mistake returns false with
// error saying what is wrong and how to do it right.
bool parse_options(int argc, char **argv, Options &options, std::string &error);

std::string usage();

}  // namespace keyd

#endif
