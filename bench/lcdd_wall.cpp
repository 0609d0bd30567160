// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Wall time of the LCDd driver's flush, frame after frame, beside its floor:
// the pauses the module needs for what the frame sends (5 ms a character,
// 270 us a custom character). Built with the shipped pauses on a bus that
// answers at once, or on the shipped library against zentak_emu or a module.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/lcdd_frames.h"
#include "lcdproc/module_link.h"

int main(int argc, char **argv) {
    using namespace zentak_lcdd;
    const int rounds = argc > 1 && std::strcmp(argv[1], "--quick") == 0 ? 2 : 10;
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
    const std::vector<bench::LcddFrame> &frames = bench::lcdd_frames();
    std::vector<double> wall_ms(frames.size()), floor_ms(frames.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < frames.size(); ++i) {
            bench::draw(frames[i], screen, chars);
            double floor = 0;
            for (const Run &run : screen.changes()) floor += 5.0 * run.length;
            for (int slot = 0; slot < CustomChars::slots; ++slot)
                if (chars.needs_sending(slot)) floor += 0.27;
            const auto start = clock::now();
            if (link.flush(screen, chars, controls) != 0) {
                std::fprintf(stderr, "Error: the flush of '%s' failed\n", frames[i].name);
                return 2;
            }
            wall_ms[i] += std::chrono::duration<double, std::milli>(clock::now() - start).count();
            floor_ms[i] += floor;
        }
    }
    std::printf("%-24s %10s %10s %8s  (mean of %d rounds)\n", "frame", "wall_ms", "floor_ms",
                "ratio", rounds);
    for (size_t i = 0; i < frames.size(); ++i) {
        const double wall = wall_ms[i] / rounds, floor = floor_ms[i] / rounds;
        std::printf("%-24s %10.2f %10.2f", frames[i].name, wall, floor);
        if (floor > 0) std::printf(" %8.3f", wall / floor);
        std::printf("\n");
    }
    return 0;
}
