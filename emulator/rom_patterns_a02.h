// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The A02 character generator's own cells (rom_patterns_a02.cpp, written by
// rom_patterns_a02.py), for rom_pattern().
#ifndef ZENTAK_EMULATOR_ROM_PATTERNS_A02_H
#define ZENTAK_EMULATOR_ROM_PATTERNS_A02_H

#include "emulator/rom_patterns.h"

namespace emu {

// The dots of an A02 code 0x10-0x1F, 0x5C or 0x7E-0xFF; zero rows for any
// other and for the cells left blank.
const RomPattern &a02_pattern(uint8_t code);

}  // namespace emu

#endif
