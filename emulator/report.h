// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What the emulated module holds, in words, for a person after a run.
#ifndef ZENTAK_EMULATOR_REPORT_H
#define ZENTAK_EMULATOR_REPORT_H

#include <string>

#include "emulator/bus.h"
#include "emulator/module.h"

namespace emu {

// What a character code shows, in UTF-8: the character of the display's ROM,
// or for a custom slot (codes 0-15, 8-15 repeating 0-7) its circled digit,
// ⓪ to ⑦, whose pattern the report draws apart.
std::string shown_as(uint8_t code, zentak::rom::Rom rom = zentak::rom::Rom::a00);

// The display as two lines of sixteen characters between | marks, as they
// are visible given the display shift.
std::string display_lines(const Hd44780 &display);

// The 5x8 patterns of the given slots side by side, '#' for a dot.
std::string patterns(const Hd44780 &display, unsigned slot_mask);

// What the module shows, on one line for a program to read (zentak_emu
// --state-log): the visible codes of both rows given the display shift, the
// custom character memory, display control, the address counter (in DDRAM
// where a cursor stands, or in CGRAM), backlight, contrast and mode:
//   rows=<32 hex bytes> cgram=<64 hex bytes> display=on cursor=off blink=off
//   address=ddram:0x00 backlight=255 contrast=40 mode=0
std::string state_line(const Module &module);

// The whole picture: display, patterns, backlight and contrast, keys,
// keypad settings, short pauses and what the module did not understand.
// run_end is the time the program ended, for keys that were still to come;
// bus_number the /dev/i2c-N that was served; unserved what was seen of the
// program that keeps the bus from it (emulator/unserved.h), for a run with
// no transaction. name_bus puts the bus in the heading (several buses
// served); without_warning leaves the warning of a run with no transaction
// to another module's report; faults is what the injected faults did
// (Bus::fault_counts()).
std::string report(const Module &module, const Bus::Counts &bus, Nanos run_end, int bus_number = 1,
                   const std::string &unserved = "", bool name_bus = false,
                   bool without_warning = false, const FaultCounts &faults = {});

}  // namespace emu

#endif
