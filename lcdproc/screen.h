// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The frame LCDd draws, beside what the display shows, and the runs of cells
// that differ between them (found by the front-end layer's cell diff): what
// a flush has to send.
#ifndef ZENTAK_LCDPROC_SCREEN_H
#define ZENTAK_LCDPROC_SCREEN_H

#include <array>
#include <cstdint>

namespace zentak_lcdd {

constexpr int columns = 16, rows = 2;
constexpr uint8_t blank = 0x20;

// Cells that changed next to each other on one row; column and row count
// from 1, as the library's lcd_string takes them. The codes are
// zero-terminated, and never 0 themselves (custom characters use 8-15).
struct Run {
    int row = 1, column = 1, length = 0;
    std::array<char, columns + 1> codes{};
};

// Every run of a frame, in fixed storage: LCDd may flush from its signal
// handler, where nothing should allocate. Runs on a row are apart by at least
// one cell, so a row holds at most (columns + 1) / 2 of them.
struct Changes {
    std::array<Run, rows *(columns + 1) / 2> runs;
    int count = 0;

    const Run *begin() const { return runs.data(); }
    const Run *end() const { return runs.data() + count; }
    bool empty() const { return count == 0; }
};

class Screen {
  public:
    Screen() { clear(); }

    // Every cell of the frame blank.
    void clear() { wanted_.fill(blank); }
    // Outside the display: ignored.
    void put(int column, int row, uint8_t code);
    uint8_t at(int column, int row) const { return wanted_[index(column, row)]; }

    // What differs from the display, every cell while the display's contents
    // are not known.
    Changes changes() const;
    // The display now shows the frame (or holds what it held before a
    // failure: nothing is known).
    void sent() {
        shown_ = wanted_;
        known_ = true;
    }
    void forget() { known_ = false; }
    // The display was cleared: it shows blanks.
    void cleared() {
        shown_.fill(blank);
        known_ = true;
    }
    bool known() const { return known_; }

  private:
    static int index(int column, int row) { return (row - 1) * columns + (column - 1); }

    std::array<uint8_t, columns * rows> wanted_{}, shown_{};
    bool known_ = false;
};

}  // namespace zentak_lcdd

#endif
