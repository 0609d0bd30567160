// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A character's dots written as a picture, for tests that hold a pattern to
// its documented shape.
#ifndef ZENTAK_EMULATOR_TESTS_DRAWN_PATTERN_H
#define ZENTAK_EMULATOR_TESTS_DRAWN_PATTERN_H

#include "emulator/rom_patterns.h"

// Eight rows of five, '#' lit, top first.
inline emu::RomPattern drawn(const char *const (&rows)[8]) {
    emu::RomPattern pattern{};
    for (int r = 0; r < 8; ++r)
        for (int d = 0; d < 5; ++d)
            if (rows[r][d] == '#') pattern[r] |= 0x10 >> d;
    return pattern;
}

#endif
