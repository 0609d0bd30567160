// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What the emulated module holds, in words, for a person after a run.
#ifndef ZENTAK_EMULATOR_REPORT_H
#define ZENTAK_EMULATOR_REPORT_H

#include <string>

#include "emulator/bus.h"
#include "emulator/module.h"

namespace emu {

// The display as two lines of sixteen characters between | marks, as they
// are visible given the display shift. Character codes 0-15 show as the digit
// of their custom slot, codes outside printable ASCII as '?'.
std::string display_lines(const Hd44780 &display);

// The 5x8 patterns of the given slots side by side, '#' for a dot.
std::string patterns(const Hd44780 &display, unsigned slot_mask);

// The whole picture: display, patterns, backlight and contrast, keys,
// keypad settings, short pauses and what the module did not understand.
// run_end is the time the program ended, for keys that were still to come.
std::string report(const Module &module, const Bus::Counts &bus, Nanos run_end);

}  // namespace emu

#endif
