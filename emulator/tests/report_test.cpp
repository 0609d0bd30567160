// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What the report tells a person: the parts that are not the display lines.
#include <gtest/gtest.h>

#include "emulator/report.h"

namespace {

TEST(Report, NamesShortPausesKeysLeftAndFailures) {
    emu::Module m;
    m.press(5);
    m.press_at(9, emu::ms(2000));
    // Three settings written through 0x91. The trigger's bytes 0x12 and 0x34 make 4660; the 7 is
    // the low byte of the repeat, which with the 1 already in its high byte makes 263.
    for (uint8_t b : {0x91, 18, 0x12, 0x91, 19, 0x34, 0x91, 25, 7}) m.send_byte(b, 0);
    m.write_byte_data(31, 0x01, emu::ms(1));
    // Sent 2 ms after a display clear that needs 30, which gives the one short pause. The next
    // write is 37 ms later and adds none.
    m.write_byte_data(31, 0x80, emu::ms(3));
    m.write_byte_data(36, 50, emu::ms(40));
    m.write_byte_data(99, 1, emu::ms(41));
    // The report prints the transaction counts it is handed. The run ends at 1.5 s, so the key due
    // at 2 s counts as never arrived.
    const std::string text = emu::report(m, {0x3c, 14, 2, 1}, emu::ms(1500));
    // Each part is searched for by itself, so their order in the report is not checked.
    for (const char *part : {
             "--- emulated zentak module at 0x3c ---\n",
             "backlight 50, contrast 40, mode 0\n",
             "key buffer: 5\n",
             "keys that never arrived (the run ended at 1.500 s): 9@2.000 s\n",
             "keypad settings: trigger 4660, hyst 10, keyPtr 0, keySize 8, debounce 3, repeat 263, "
             "timebase 10, defaultBL 128\n",
             "transactions: 14, 2 not answered; 1 to other addresses\n",
             "pauses too short: 1\n  write byte data [31, 0x80] came 2.000 ms after display clear "
             "[31, 0x01] at 1.000 ms; it needs 30.000 ms\n",
             "not understood: write byte data [99, 0x01]: no such two-byte command\n",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin:\n" << text;
}

TEST(Report, ListsSpecialCharactersByPosition) {
    emu::Module m;
    // Address 0 of the pattern memory is the top row of slot 0, and 0x1F lights its five dots.
    m.write_byte_data(31, 0x40, 0);
    m.write_byte_data(32, 0x1F, emu::us(30));
    // 0xC4 is the cursor command 0x80 with 0x44, the fifth cell of the second row. The two codes
    // after it therefore stand in columns 5 and 6, counted from 1.
    m.write_byte_data(31, 0xC4, emu::us(60));
    m.write_byte_data(32, 0, emu::us(60));
    m.write_byte_data(32, 0xDF, emu::us(60));
    const std::string text = emu::report(m, {0x3c, 6, 0, 0}, emu::ms(20));
    EXPECT_NE(text.find("|    ⓪°          |\n"), std::string::npos) << text;
    EXPECT_NE(text.find("special characters: row 2 column 5: code 0x00 (custom slot 0), row 2 "
                        "column 6: code 0xdf (°)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("custom patterns:\n  slot 0\n  #####\n  .....\n"), std::string::npos)
        << text;
}

}  // namespace
