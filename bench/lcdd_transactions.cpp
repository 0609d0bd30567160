// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Bus transactions per frame of the LCDd driver's flush, on the emulated
// module in this process, each beside what a full redraw costs; and whether
// the module found every pause long enough.
#include <cstdio>
#include <string>

#include "bench/lcdd_frames.h"
#include "emulator/provider.h"
#include "lcdproc/module_link.h"

int main() {
    using namespace zentak_lcdd;
    const emu::Module &module = emu::reset_provider(0x3c);
    ModuleLink link;
    std::string error;
    if (link.open("", 0x3c, error) != 0) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        return 2;
    }
    Screen screen;
    CustomChars chars;
    Controls controls;
    controls.backlight = 255;
    link.clear_display(screen);
    link.flush(screen, chars, controls);  // backlight and cursor, once

    std::printf("%-24s %12s   %s\n", "frame", "transactions", "full redraw");
    for (const bench::LcddFrame &frame : bench::lcdd_frames()) {
        bench::draw(frame, screen, chars);
        const uint64_t before = module.transactions();
        if (link.flush(screen, chars, controls) != 0) {
            std::fprintf(stderr, "Error: the flush of '%s' failed\n", frame.name);
            return 2;
        }
        // cppcheck-suppress duplicateExpression ; the flush in between counts on
        const uint64_t sent = module.transactions() - before;
        std::printf("%-24s %12llu   %d\n", frame.name, static_cast<unsigned long long>(sent),
                    bench::full_redraw_transactions);
    }
    std::printf("pauses: %s\n", module.pause_violations().empty()
                                    ? "all long enough"
                                    : "SOME TOO SHORT (see the emulator's report)");
    return 0;
}
