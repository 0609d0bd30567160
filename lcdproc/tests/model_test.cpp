// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Frames flushed to the emulated module in this process: what its display
// shows after each, how many transactions each took, and that every pause
// the module needs was kept, a key read right after a flush included.
#include <gtest/gtest.h>

#include <string>

#include "emulator/provider.h"
#include "emulator/report.h"
#include "lcdproc/custom_chars.h"
#include "lcdproc/module_link.h"
#include "lcdproc/screen.h"

namespace zentak_lcdd {
namespace {

class OnTheModel : public testing::Test {
  protected:
    void SetUp() override {
        module = &emu::reset_provider(0x3c);
        std::string error;
        ASSERT_EQ(link.open("", 0x3c, error), 0) << error;
        ASSERT_EQ(link.clear_display(screen), 0);
        controls.backlight = 200;
    }

    // One frame as LCDd draws it; the transactions it took.
    uint64_t frame(const std::vector<std::pair<int, std::string>> &lines, int bar_promille = -1) {
        screen.clear();
        chars.new_frame();
        for (const auto &[row, line] : lines)
            for (size_t i = 0; i < line.size(); ++i)
                screen.put(static_cast<int>(i) + 1, row, static_cast<uint8_t>(line[i]));
        if (bar_promille >= 0) {
            // A two-cell bar at the end of row 2, as the driver's hbar draws it.
            const int pixels = 10 * bar_promille / 1000;
            for (int cell = 0; cell < 2; ++cell) {
                const int lit = pixels - 5 * cell;
                if (lit >= 5)
                    screen.put(15 + cell, 2, rom_code::full_block);
                else if (lit > 0)
                    screen.put(15 + cell, 2, *chars.place(glyph::hbar(lit)));
            }
        }
        const uint64_t before = module->transactions();
        EXPECT_EQ(link.flush(screen, chars, controls), 0);
        return module->transactions() - before;
    }
    std::string shown() const { return emu::display_lines(module->display()); }

    emu::Module *module = nullptr;
    ModuleLink link;
    Screen screen;
    CustomChars chars;
    Controls controls;
};

TEST_F(OnTheModel, FramesShowAsDrawnAtTheirCost) {
    EXPECT_EQ(frame({{1, "Load 0.42"}, {2, "up 3 days"}}),
              1u + 9 + 1 + 9 + 2);  // + backlight, cursor
    EXPECT_EQ(shown(), "|Load 0.42       |\n|up 3 days       |\n");
    EXPECT_EQ(module->backlight(), 200);

    EXPECT_EQ(frame({{1, "Load 0.42"}, {2, "up 3 days"}}), 0u);
    EXPECT_EQ(frame({{1, "Load 0.47"}, {2, "up 3 days"}}), 2u);
    EXPECT_EQ(shown(), "|Load 0.47       |\n|up 3 days       |\n");

    // A shorter line leaves no trace of the longer one.
    EXPECT_EQ(frame({{1, "CPU"}, {2, "up 3 days"}}), (1u + 4) + (1 + 4));  // the blank at 5 stays
    EXPECT_EQ(shown(), "|CPU             |\n|up 3 days       |\n");

    EXPECT_EQ(frame({{1, "0123456789abcdef"}, {2, "ghijklmnopqrstuv"}}), 34u);
    EXPECT_EQ(shown(), "|0123456789abcdef|\n|ghijklmnopqrstuv|\n");

    uint8_t code = 1;
    EXPECT_EQ(link.read_key(code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(module->pause_violations().empty()) << emu::report(*module, {}, 0);
}

TEST_F(OnTheModel, BarsShowTheirPartialCellFromASlot) {
    frame({{1, "CPU"}}, 700);  // 7 of 10 columns: one full cell, one of 2 columns
    EXPECT_EQ(module->display().pattern(0), glyph::hbar(2));
    EXPECT_EQ(module->display().ddram_at(1, 14), rom_code::full_block);
    EXPECT_EQ(module->display().ddram_at(1, 15), slot_code(0));

    // The bar grows: a new pattern goes to a free slot, the old one stays.
    EXPECT_EQ(frame({{1, "CPU"}}, 900), 9u + 2);
    EXPECT_EQ(module->display().pattern(1), glyph::hbar(4));
    EXPECT_EQ(module->display().ddram_at(1, 15), slot_code(1));
    // Back to the first: the slot still holds it, so only the cell changes.
    EXPECT_EQ(frame({{1, "CPU"}}, 700), 2u);
    EXPECT_EQ(module->display().ddram_at(1, 15), slot_code(0));
    EXPECT_TRUE(module->pause_violations().empty()) << emu::report(*module, {}, 0);
}

TEST_F(OnTheModel, AModuleThatWasGoneGetsTheWholeScreenAndItsPatternsOnceBack) {
    frame({{1, "before"}}, 700);
    module = &emu::reset_provider(0x3c, 1);  // unplugged: nothing answers
    screen.put(1, 1, 'B');
    EXPECT_NE(link.flush(screen, chars, controls), 0);

    module = &emu::reset_provider(0x3c);  // back, blank and with no patterns
    EXPECT_EQ(link.flush(screen, chars, controls), 0);
    EXPECT_EQ(shown().substr(0, 19), "|Before          |\n");
    EXPECT_EQ(module->display().ddram_at(1, 14), rom_code::full_block);
    EXPECT_EQ(module->display().ddram_at(1, 15), slot_code(0));
    EXPECT_EQ(module->display().pattern(0), glyph::hbar(2));
    EXPECT_EQ(module->backlight(), 200);
    EXPECT_TRUE(module->pause_violations().empty()) << emu::report(*module, {}, 0);
}

}  // namespace
}  // namespace zentak_lcdd
