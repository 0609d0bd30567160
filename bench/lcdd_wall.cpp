// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Wall time of the LCDd driver's flush with the shipped pauses on a bus that
// answers at once, beside its floor (the 5 ms a character the module needs):
// a full new screen and a one-cell change.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lcdproc/module_link.h"

namespace {

using namespace zentak_lcdd;

void fill(Screen &screen, char c) {
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column) screen.put(column, row, c);
}

}  // namespace

int main(int argc, char **argv) {
    const int repeats = argc > 1 && std::strcmp(argv[1], "--quick") == 0 ? 3 : 20;
    ModuleLink link;
    std::string error;
    if (link.open("", 0x3c, error) != 0) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        return 2;
    }
    Screen screen;
    CustomChars chars;
    Controls controls;
    link.clear_display(screen);
    link.flush(screen, chars, controls);

    using clock = std::chrono::steady_clock;
    clock::duration full{}, one_cell{};
    for (int i = 0; i < repeats; ++i) {
        fill(screen, i % 2 ? 'a' : 'b');
        auto start = clock::now();
        link.flush(screen, chars, controls);
        full += clock::now() - start;
        screen.put(1, 1, 'z');
        start = clock::now();
        link.flush(screen, chars, controls);
        one_cell += clock::now() - start;
    }
    const auto mean_ms = [&](clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / repeats;
    };
    std::printf("%-20s %10s %10s %8s  (%d flushes)\n", "flush", "mean_ms", "floor_ms", "ratio",
                repeats);
    std::printf("%-20s %10.2f %10.2f %8.3f\n", "new full screen", mean_ms(full), 160.0,
                mean_ms(full) / 160.0);
    std::printf("%-20s %10.2f %10.2f %8.3f\n", "one changed cell", mean_ms(one_cell), 5.0,
                mean_ms(one_cell) / 5.0);
    return 0;
}
