// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Frames as LCDd draws them for the driver, one after another, for the
// benchmarks of what a flush costs: each is drawn on the frame left by the
// one before it.
#ifndef ZENTAK_BENCH_LCDD_FRAMES_H
#define ZENTAK_BENCH_LCDD_FRAMES_H

#include <string>
#include <vector>

#include "lcdproc/custom_chars.h"
#include "lcdproc/screen.h"

namespace bench {

struct LcddFrame {
    const char *name;
    std::string row1, row2;
    int bar_cells_lit = 0;  // a bar on row 2 from column 9, in fifths of a cell
};

// Starting from a blank display: every cell new, a new screen that shares a
// few blanks with it, the same again, one cell changed, a word changed, a bar
// that grows, another screen.
inline const std::vector<LcddFrame> &lcdd_frames() {
    static const std::vector<LcddFrame> frames{
        {"all 32 cells new", "0123456789abcdef", "ghijklmnopqrstuv"},
        {"new full screen", "CPU 12% up 3 day", "Mem 512M free 2G"},
        {"idle (nothing changed)", "CPU 12% up 3 day", "Mem 512M free 2G"},
        {"one changed cell", "CPU 13% up 3 day", "Mem 512M free 2G"},
        {"one changed word", "CPU 13% up 4 hrs", "Mem 512M free 2G"},
        {"bar with a new end", "CPU 13% up 4 hrs", "Mem 512M", 17},
        {"bar grows a column", "CPU 13% up 4 hrs", "Mem 512M", 18},
        {"other full screen", "Load 0.42 0.40 1", "Disk / 73% used "},
    };
    return frames;
}

// Draws the frame as LCDd does: cleared, then its widgets.
inline void draw(const LcddFrame &f, zentak_lcdd::Screen &screen, zentak_lcdd::CustomChars &chars) {
    using namespace zentak_lcdd;
    screen.clear();
    chars.new_frame();
    for (size_t i = 0; i < f.row1.size(); ++i)
        screen.put(static_cast<int>(i) + 1, 1, static_cast<uint8_t>(f.row1[i]));
    for (size_t i = 0; i < f.row2.size(); ++i)
        screen.put(static_cast<int>(i) + 1, 2, static_cast<uint8_t>(f.row2[i]));
    for (int cell = 0, left = f.bar_cells_lit; left > 0; ++cell, left -= 5)
        screen.put(9 + cell, 2, left >= 5 ? rom_code::full_block : *chars.place(glyph::hbar(left)));
}

// What a driver that sends the whole screen every frame would send: per row
// one cursor instruction and sixteen characters.
constexpr int full_redraw_transactions = 2 * (1 + 16);
constexpr int full_redraw_pause_ms = 2 * 16 * 5;

}  // namespace bench

#endif
