// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The dots of the display's ROM characters (either character generator), in
// the form of a custom character's pattern: eight rows top first, the eighth
// being the cursor's, the low five bits of each the dots, bit 4 the leftmost.
#ifndef ZENTAK_EMULATOR_ROM_PATTERNS_H
#define ZENTAK_EMULATOR_ROM_PATTERNS_H

#include <array>
#include <cstdint>

#include "zentak/charrom.h"

namespace emu {

using RomPattern = std::array<uint8_t, 8>;

// All rows zero for a blank cell and for the custom slots 0-15, whose dots
// are the display's own RAM.
const RomPattern &rom_pattern(uint8_t code, zentak::rom::Rom rom = zentak::rom::Rom::a00);

}  // namespace emu

#endif
