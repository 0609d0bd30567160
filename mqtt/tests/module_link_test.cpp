// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge's display writes on the emulated module in this process: a
// scrolling row as display shift steps where the other row allows it, the
// changed cells where it does not, and the display as shown after each
// write, cell by cell, with every pause long enough.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bus/wiringpi.h"
#include "emulator/provider.h"
#include "emulator/report.h"
#include "mqtt/module_link.h"
#include "zentak/zentak.h"

namespace {

// As the panel scrolls a row: the text, four blanks, and round again.
std::string window(const std::string &text, size_t step) {
    const std::string loop = text + "    ";
    const size_t at = step % loop.size();
    return (loop + loop).substr(at, 16);
}

std::string blank() { return std::string(16, ' '); }

class OnTheModule : public testing::Test {
  protected:
    void SetUp() override {
        module = &emu::reset_provider(0x3c);
        handle = zentak_join(0x3c);
        ASSERT_GE(handle, 0);
        // The pause on the test's clock, as the library's own pauses are.
        link.emplace(handle, [](std::chrono::milliseconds ms) { delay(unsigned(ms.count())); });
    }
    std::string lines() const { return emu::display_lines(module->display()); }
    static std::string lines(const std::string &a, const std::string &b) {
        return "|" + a + "|\n|" + b + "|\n";
    }
    uint64_t transactions() { return emu::provider_bus().counts().attempted; }

    emu::Module *module = nullptr;
    int handle = -1;
    std::optional<mqtt::ModuleLink> link;
};

TEST_F(OnTheModule, AScrollingRowTakesAShiftAndOneCellAStepWhereTheOtherRowIsBlank) {
    ASSERT_EQ(link->clear(), 0);
    // 30 characters: a loop of 34 against the line's 40, so that the line
    // wraps before the loop does and the cells come round changed.
    const std::string text = "Front door open since 21:04 !!";
    unsigned cells = 0;
    bool shifted = false;
    ASSERT_EQ(link->write_rows({window(text, 0), blank()}, true, cells, shifted), 0);
    EXPECT_FALSE(shifted);
    EXPECT_EQ(cells, 13u);  // the cleared line's blanks stay
    for (size_t step = 1; step <= 90; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const uint64_t before = transactions();
        ASSERT_EQ(link->write_rows({window(text, step), blank()}, true, cells, shifted), 0);
        EXPECT_EQ(lines(), lines(window(text, step), blank()));
        EXPECT_TRUE(shifted);
        // The cell coming in, unless the line already holds it there.
        EXPECT_LE(cells, 1u);
        EXPECT_LE(transactions() - before, 3u);  // the shift, the cursor, the cell
    }
    EXPECT_EQ(module->display().display_shift(), 90 % 40);
    // A write between two steps that a step would not help stays shifted.
    ASSERT_EQ(link->write_rows({window(text, 90), blank()}, true, cells, shifted), 0);
    EXPECT_FALSE(shifted);
    EXPECT_EQ(cells, 0u);
    EXPECT_EQ(module->display().display_shift(), 90 % 40);
    EXPECT_TRUE(module->pause_violations().empty());

    // The message gone, the page comes back unshifted: another program's
    // text lands where it means to.
    ASSERT_EQ(link->write_rows({"Hall  21.5 C    ", "Humidity  40%   "}, false, cells, shifted), 0);
    EXPECT_FALSE(shifted);
    EXPECT_EQ(module->display().display_shift(), 0);
    EXPECT_EQ(link->display_shift(), 0);
    EXPECT_EQ(lines(), lines("Hall  21.5 C    ", "Humidity  40%   "));
    EXPECT_TRUE(module->pause_violations().empty());
}

// The cells that differ between two views: what the changed cells rule sends.
unsigned changed(const std::array<std::string, 2> &a, const std::array<std::string, 2> &b) {
    unsigned n = 0;
    for (size_t r = 0; r < 2; ++r)
        for (size_t c = 0; c < 16; ++c) n += a[r][c] != b[r][c];
    return n;
}

TEST_F(OnTheModule, WithTextOnTheOtherRowAShiftIsTakenOnlyWhereItCostsFewerCells) {
    struct Case {
        const char *title;
        bool shifts;  // at some step
    };
    // A title of all different cells would cost 16 a step shifted along: the
    // changed cells go instead. One mostly blank costs its few letters.
    for (const Case &c : {Case{"0123456789ABCDEF", false}, Case{"Doorbell        ", true}}) {
        SCOPED_TRACE(c.title);
        emu::Module &fresh = emu::reset_provider(0x3c);
        module = &fresh;
        handle = zentak_join(0x3c);
        link.emplace(handle, [](std::chrono::milliseconds ms) { delay(unsigned(ms.count())); });
        ASSERT_EQ(link->clear(), 0);
        const std::string text = "A parcel is waiting at the door";
        unsigned cells = 0;
        bool shifted = false, any_shift = false;
        std::array<std::string, 2> before{blank(), blank()};
        for (size_t step = 0; step <= 45; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const std::array<std::string, 2> view{c.title, window(text, step)};
            ASSERT_EQ(link->write_rows(view, true, cells, shifted), 0);
            EXPECT_EQ(lines(), lines(view[0], view[1]));
            EXPECT_LE(cells, changed(before, view));
            any_shift = any_shift || shifted;
            before = view;
        }
        EXPECT_EQ(any_shift, c.shifts);
        EXPECT_TRUE(module->pause_violations().empty());
    }
}

TEST_F(OnTheModule, ARowCommandOrALostPictureWhileShiftedUndoesTheShiftFirst) {
    ASSERT_EQ(link->clear(), 0);
    const std::string text = "Welcome home, the heating is on";
    unsigned cells = 0;
    bool shifted = false;
    for (size_t step = 0; step <= 5; ++step)
        ASSERT_EQ(link->write_rows({window(text, step), blank()}, true, cells, shifted), 0);
    ASSERT_EQ(module->display().display_shift(), 5);

    // The bridge's own row command: written as at no shift.
    ASSERT_EQ(link->write_row(1, "Row two         ", cells), 0);
    EXPECT_EQ(module->display().display_shift(), 0);
    EXPECT_EQ(lines(), lines(window(text, 5), "Row two         "));

    // Shifted again, then another program shifts and writes too: the bridge
    // cannot know the shift, so it goes home and writes both rows whole.
    for (size_t step = 6; step <= 8; ++step)
        ASSERT_EQ(link->write_rows({window(text, step), blank()}, true, cells, shifted), 0);
    ASSERT_TRUE(shifted);
    lcd_scrollDisplayLeft(handle);
    lcd_string(handle, 1, 1, "other");
    ASSERT_EQ(link->write_rows({window(text, 9), blank()}, true, cells, shifted), 0);
    EXPECT_FALSE(shifted);
    EXPECT_EQ(module->display().display_shift(), 0);
    EXPECT_EQ(lines(), lines(window(text, 9), blank()));
    EXPECT_TRUE(module->pause_violations().empty());
}

}  // namespace
