// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The state file's format: what a module keeps while powered (display,
// custom patterns, settings memory, key buffer, backlight, contrast, mode) as
// lines of text, and its one parser.
//
//   zentak-emulated-module 1
//   ddram0 <40 bytes in hex>          the first DDRAM line
//   ddram1 <40 bytes in hex>          the second
//   cgram <64 bytes in hex>
//   lcd ADDRESS CGRAM INCREMENT ENTRY-SHIFT DISPLAY CURSOR BLINK SHIFT FUNCTION
//   settings <256 bytes in hex>
//   keys COUNT CODE...
//   values BACKLIGHT CONTRAST MODE KEYPAD-VALUE
//
// Every line is needed once; lines with other names are left for later
// versions of the format.
//
// A run with several modules keeps each one's lines, as above, under the
// bus and address it has:
//
//   zentak-emulated-modules 1
//   module BUS ADDRESS                  e.g. "module 1 0x3c"
//   zentak-emulated-module 1
//   ...                                 that module's lines
//   module BUS ADDRESS
//   ...
#ifndef ZENTAK_EMULATOR_STATE_FORMAT_H
#define ZENTAK_EMULATOR_STATE_FORMAT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/module.h"

namespace emu {

std::string format_state(const Module::State &state);

// The state, or nothing with the reason in error (naming the line).
std::optional<Module::State> parse_state(const std::string &text, std::string &error);

// One module's state in a file of several.
struct PlacedState {
    int bus;
    uint8_t address;
    Module::State state;
};

// Whether the text is a file of several modules (by its first line).
bool holds_several(const std::string &text);

std::string format_states(const std::vector<PlacedState> &states);

// Each module's state in the order of the file, or nothing with the reason
// (naming the module and the line). A bus and address given twice is an
// error.
std::optional<std::vector<PlacedState>> parse_states(const std::string &text, std::string &error);

}  // namespace emu

#endif
