// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The command line of zentak_emu.
#ifndef ZENTAK_EMULATOR_OPTIONS_H
#define ZENTAK_EMULATOR_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/module.h"

namespace emu {

struct Options {
    uint8_t address = 0x3c;
    int bus_number = 1;
    std::vector<uint8_t> keys;         // waiting in the buffer at the start
    std::vector<TimedKey> timed_keys;  // decoded while the program runs
    std::optional<Module::Readings> averages, deltas;
    std::vector<Module::Touch> touches;
    std::array<ChannelModel, Module::channels> channel_models{};  // quiet unless asked
    uint64_t seed = 1;
    std::optional<std::array<uint8_t, 2>> firmware;
    std::optional<uint16_t> id;
    uint64_t fail_after = 0;
    struct Outage {
        Nanos from, length;
    };
    std::vector<Outage> outages;  // times while the module does not answer
    std::string state_file;       // kept from one run to the next
    std::string report_file;      // the report goes here instead of standard error
    std::string snapshot_file;    // a picture of the display at the end (SVG)
    bool live = false;            // the display on the terminal while the program runs
    bool help = false;
    bool version = false;
    std::vector<std::string> program;  // after "--"
};

// Fills options from argv; on a mistake returns false with a message.
bool parse_options(int argc, char **argv, Options &options, std::string &error);

// Applies what the options say about the module to it (after any state).
void apply_options(const Options &options, Module &module);

std::string usage();
std::string version_text();

}  // namespace emu

#endif
