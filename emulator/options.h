// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The command line of zentak_emu.
#ifndef ZENTAK_EMULATOR_OPTIONS_H
#define ZENTAK_EMULATOR_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/faults.h"
#include "emulator/module.h"

namespace emu {

// What one module is given to do: its keys and touches.
struct ModuleInput {
    std::vector<uint8_t> keys;         // waiting in the buffer at the start
    std::vector<TimedKey> timed_keys;  // decoded while the program runs
    std::vector<Module::Touch> touches;
};

struct Options {
    // The first module (the only one unless --address or --bus is repeated);
    // keys and touches without an address are its.
    uint8_t address = 0x3c;
    int bus_number = 1;
    std::vector<uint8_t> keys;         // waiting in the buffer at the start
    std::vector<TimedKey> timed_keys;  // decoded while the program runs
    std::optional<Module::Readings> averages, deltas;
    std::vector<Module::Touch> touches;
    // Every module served, the first one first (its input is the fields
    // above, its entry's own stays empty); filled once the options are read.
    struct Placed {
        int bus;
        uint8_t address;
        ModuleInput input;
    };
    std::vector<Placed> modules;
    // While reading: the --address and --bus options in their order, and
    // the keys and touches that name their module (BUS:ADDR: or ADDR:).
    std::vector<std::pair<int, long>> placing;  // (bus or -1, address or -1)
    struct Aimed {
        int bus;  // -1: the bus that has the address
        uint8_t address;
        std::string option;
        ModuleInput input;
    };
    std::vector<Aimed> aimed;
    std::array<ChannelModel, Module::channels> channel_models{};  // quiet unless asked
    uint64_t seed = 1;
    std::optional<std::array<uint8_t, 2>> firmware;
    std::optional<uint16_t> id;
    zentak::rom::Rom rom = zentak::rom::Rom::a00;  // every module's display
    uint64_t fail_after = 0;
    struct Outage {
        Nanos from, length;
    };
    std::vector<Outage> outages;  // times while the module does not answer
    Faults faults;                // of a real bus; its seed is --seed's
    std::string state_file;       // kept from one run to the next
    std::string report_file;      // the report goes here instead of standard error
    std::string snapshot_file;    // a picture of the display at the end (SVG)
    std::string state_log_file;   // each change of what the module shows, as it happens
    bool live = false;            // the display on the terminal while the program runs
    bool help = false;
    bool version = false;
    std::vector<std::string> program;  // after "--"
};

// Fills options from argv; on a mistake returns false with a message.
bool parse_options(int argc, char **argv, Options &options, std::string &error);

// Applies what the options say about the module to it (after any state):
// the first module's keys and touches, or those of modules[index].
void apply_options(const Options &options, Module &module, size_t index = 0);

std::string usage();
std::string version_text();

}  // namespace emu

#endif
