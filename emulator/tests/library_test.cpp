// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The library's own operations against the emulated module in this process
// (emulator/provider.h): what the display and the key buffer hold after them,
// and that the library's pauses are what the module needs.
#include <gtest/gtest.h>

#include "emulator/provider.h"
#include "emulator/report.h"
#include "zentak/zentak.h"

namespace {

class OnTheModel : public testing::Test {
  protected:
    void SetUp() override {
        module = &emu::reset_provider(0x3c);
        handle = zentak_join(0x3c);
    }
    std::string lines() const { return emu::display_lines(module->display()); }

    emu::Module *module = nullptr;
    int handle = -1;
};

const uint8_t cross[8] = {0x11, 0x0A, 0x04, 0x0A, 0x11, 0x00, 0x1F, 0x00};

TEST_F(OnTheModel, CreateCharLoadsTheSlotAndLeavesCgramAddressed) {
    lcd_clear(handle);
    lcd_string(handle, 1, 1, "ab");
    lcd_createChar(handle, 9, cross);  // slot 9 is slot 1
    EXPECT_EQ(module->display().pattern(1),
              (std::array<uint8_t, 8>{0x11, 0x0A, 0x04, 0x0A, 0x11, 0x00, 0x1F, 0x00}));
    EXPECT_TRUE(module->display().addressing_cgram());

    // The next data byte is a pattern row of slot 2, not a character.
    lcd_write(handle, 'Z');
    EXPECT_EQ(module->display().cgram_at(16), 'Z');
    EXPECT_EQ(lines(), "|ab              |\n|                |\n");

    // Placing the cursor addresses DDRAM again; code 1 shows the slot's mark.
    lcd_setCursor(handle, 3, 1);
    lcd_write(handle, 1);
    EXPECT_EQ(lines(), "|ab①             |\n|                |\n");
    EXPECT_EQ(emu::patterns(module->display(), 1u << 1),
              "  slot 1\n  #...#\n  .#.#.\n  ..#..\n  .#.#.\n  #...#\n  .....\n  #####\n  .....\n");
}

TEST_F(OnTheModel, ShortcutsDriveEntryModeAndScrolling) {
    lcd_clear(handle);
    lcd_rightToLeft(handle);
    lcd_string(handle, 1, 5, "abc");
    EXPECT_EQ(lines(), "|  cba           |\n|                |\n");
    lcd_leftToRight(handle);
    lcd_scrollDisplayLeft(handle);
    lcd_scrollDisplayLeft(handle);
    EXPECT_EQ(lines(), "|cba             |\n|                |\n");
    lcd_scrollDisplayRight(handle);
    EXPECT_EQ(lines(), "| cba            |\n|                |\n");
    lcd_home(handle);
    EXPECT_EQ(module->display().display_shift(), 0);
    lcdautoscroll(handle);
    lcd_string(handle, 2, 16, "xy");
    // The display moves left a place per character: both lines move.
    EXPECT_EQ(lines(), "|cba             |\n|             xy |\n");
    lcd_noDisplay(handle);
    EXPECT_FALSE(module->display().display_on());
    lcd_blink(handle);
    EXPECT_TRUE(module->display().blink_on());
    EXPECT_FALSE(module->display().cursor_on());
}

TEST_F(OnTheModel, TheLibrarysPausesAreLongEnough) {
    lcd_reset(handle);
    lcd_clear(handle);
    lcd_string(handle, 2, 3, "Hello");
    lcd_createChar(handle, 0, cross);
    lcd_home(handle);
    clrBuf(handle);
    uint16_t values[8];
    average(handle, values);
    trigger(handle, 773);
    EXPECT_EQ(EEread(handle, 19), 5);
    EXPECT_TRUE(module->pause_violations().empty());
    EXPECT_EQ(lines(), "|                |\n|  Hello         |\n");
}

TEST_F(OnTheModel, CharactersWithoutTheTextPauseAreNoted) {
    lcd_clear(handle);
    lcd_write(handle, 'a');
    lcd_write(handle, 'b');
    lcd_cmd(handle, 0xC0);
    ASSERT_EQ(module->pause_violations().size(), 1u);
    EXPECT_EQ(module->pause_violations()[0].after, "text of 2 characters");
    EXPECT_EQ(module->pause_violations()[0].needed, emu::ms(10));
}

TEST_F(OnTheModel, SettingsWritesLandAtTheirAddresses) {
    trigger(handle, 773);
    repeat(handle, 255);
    const int wide = 256;
    hyst(handle, static_cast<uint8_t>(wide));
    keyPtr(handle, 7);
    defaultBL(handle, 90);
    EXPECT_EQ(module->setting(18), 3);
    EXPECT_EQ(module->setting(19), 5);
    EXPECT_EQ(module->setting(24), 0);
    EXPECT_EQ(module->setting(25), 255);
    EXPECT_EQ(module->setting(20), 0);
    EXPECT_EQ(module->setting(21), 7);
    EXPECT_EQ(module->setting(27), 90);
    EXPECT_FALSE(module->asleep());
}

}  // namespace
