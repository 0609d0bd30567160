// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// What a flush puts on the bus (the recording provider's log) for what
// changed in the frame since the last one: nothing for an idle frame, a
// cursor instruction and one data byte a cell for each changed run, and
// everything again after a failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lcdproc/custom_chars.h"
#include "lcdproc/module_link.h"
#include "lcdproc/screen.h"
#include "tests/support/recorder.h"

namespace zentak_lcdd {
namespace {

// Text past column 16 does not wrap to the next row: Screen::put drops those cells.
void text(Screen &screen, int column, int row, const std::string &s) {
    for (const char c : s) screen.put(column++, row, static_cast<uint8_t>(c));
}

// Callers cast characters to uint8_t first; a negative char would print as a long 0xff... value
// instead of two digits.
std::string hex(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02x", value);
    return buffer;
}

// The log lines of lcd_string for one run.
std::vector<std::string> run_log(int cursor, const std::string &codes) {
    // The cursor argument is the whole instruction byte: 0x80, plus 0x40 for row 2, plus the
    // column counted from 0. Column 6 of row 2 is thus 0xc5.
    std::vector<std::string> log{"write 0x1f " + hex(cursor)};
    for (const char c : codes) log.push_back("write 0x20 " + hex(static_cast<uint8_t>(c)));
    // The pause comes once, after the last character, and covers the whole run: 25 ms for "Hello".
    log.push_back("delay " + std::to_string(5 * codes.size()));
    return log;
}

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::string> create_char_log(int slot, const Pattern &pattern) {
    // Each slot takes eight bytes of pattern memory, so slot 1 starts at 0x48. With a pause after
    // every write, a pattern makes 2 + 8 * 2 = 18 log lines.
    std::vector<std::string> log{"write 0x1f " + hex(0x40 | slot * 8), "delayus 30"};
    for (const uint8_t row : pattern) {
        log.push_back("write 0x20 " + hex(row));
        log.push_back("delayus 30");
    }
    return log;
}

// The frame outlives a single flush. Flushing::flush resets the cells and starts a new frame for
// the characters, but controls keep what the last Draw set.
struct Frame {
    Screen screen;
    CustomChars chars;
    Controls controls;
};

using Draw = std::function<void(Frame &)>;

// A module that has been joined, its display cleared and one frame flushed.
class Flushing : public testing::Test {
  protected:
    // Clearing makes the screen known to be blank, so the first flush writes no cells. It still
    // sends the backlight and the cursor shape, since no controls have been shown yet; the last
    // reset drops those lines, and each test starts with an empty log.
    void SetUp() override {
        rec::Script script;
        script.reads = {1, 0};  // the firmware version read on joining
        rec::reset(script);
        std::string error;
        ASSERT_EQ(link.open("", 0x3c, error), 0) << error;
        ASSERT_EQ(link.clear_display(frame.screen), 0);
        frame.controls.backlight = 0xFF;
        ASSERT_EQ(link.flush(frame.screen, frame.chars, frame.controls), 0);
        rec::reset();
    }
    void TearDown() override { link.close(); }

    // Draws a frame as LCDd does (clear, draw) and flushes it.
    int flush(const Draw &draw) {
        // Cells the new frame does not draw become blanks, so text left from the frame before is
        // overwritten on the display.
        frame.screen.clear();
        frame.chars.new_frame();
        draw(frame);
        return link.flush(frame.screen, frame.chars, frame.controls);
    }

    ModuleLink link;
    Frame frame;
};

struct FlushCase {
    std::string name;
    Draw before, after;  // two frames in a row; the second one's log is checked
    std::vector<std::string> expected;
};
// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes.
std::ostream &operator<<(std::ostream &os, const FlushCase &c) { return os << c.name; }

class WhatAFlushSends : public Flushing, public testing::WithParamInterface<FlushCase> {};

TEST_P(WhatAFlushSends, OnlyWhatChanged) {
    const FlushCase &c = GetParam();
    // Getting to the first frame is not under test, so its lines are dropped from the log.
    ASSERT_EQ(flush(c.before), 0);
    rec::reset();
    ASSERT_EQ(flush(c.after), 0);
    EXPECT_EQ(rec::log(), c.expected);
}

const Draw hello = [](Frame &f) { text(f.screen, 1, 1, "Hello"); };
// All 32 characters differ, so a cell sent to the wrong place cannot go unnoticed.
const std::string row1 = "0123456789abcdef", row2 = "ghijklmnopqrstuv";
const Pattern hbar2 = glyph::hbar(2);

// The expected logs follow from comparing the two frames cell by cell. "Hello" to "Hallo" differs
// in column 2 alone, hence cursor 0x81 and one byte. When the custom character moves from column 3
// to column 4, column 3 turns blank beside it, so both cells go out as one run from 0x82, and its
// pattern, already in slot 0, is not loaded again.
INSTANTIATE_TEST_SUITE_P(
    Frames, WhatAFlushSends,
    testing::Values(
        FlushCase{"IdleFrameSendsNothing", hello, hello, {}},
        FlushCase{"OneChangedCellIsACursorAndOneByte", hello,
                  [](Frame &f) { text(f.screen, 1, 1, "Hallo"); }, run_log(0x81, "a")},
        FlushCase{"NewFullScreenIsTwoRuns", [](Frame &) {},
                  [](Frame &f) {
                      // Each cell differs from the blank frame before, yet this makes two runs, as
                      // Screen::changes starts afresh on each row.
                      text(f.screen, 1, 1, row1);
                      text(f.screen, 1, 2, row2);
                  },
                  concat({run_log(0x80, row1), run_log(0xc0, row2)})},
        FlushCase{"SeparateChangesAreSeparateRuns",
                  [](Frame &f) { text(f.screen, 1, 2, "abcdef"); },
                  [](Frame &f) { text(f.screen, 1, 2, "xbcdey"); },
                  concat({run_log(0xc0, "x"), run_log(0xc5, "y")})},
        FlushCase{"ClearingBlanksOnlyWhatWasShown", hello, [](Frame &) {}, run_log(0x80, "     ")},
        FlushCase{"LastCellOfTheDisplay", [](Frame &) {},
                  [](Frame &f) { text(f.screen, 16, 2, "z"); }, run_log(0xcf, "z")},
        FlushCase{"CustomCharacterIsLoadedBeforeTheCellShowsIt", [](Frame &) {},
                  [](Frame &f) { f.screen.put(3, 1, *f.chars.place(hbar2)); },
                  concat({create_char_log(0, hbar2), run_log(0x82, "\x08")})},
        FlushCase{"LoadedCustomCharacterIsNotSentAgain",
                  [](Frame &f) { f.screen.put(3, 1, *f.chars.place(hbar2)); },
                  [](Frame &f) { f.screen.put(4, 1, *f.chars.place(hbar2)); },
                  concat({run_log(0x82, " \x08")})},
        FlushCase{"BacklightOffIsOneTransactionOnce",
                  hello,
                  [](Frame &f) {
                      // The text has to be drawn again because the helper cleared the frame;
                      // otherwise a run of five blanks would join the backlight in the log.
                      text(f.screen, 1, 1, "Hello");
                      f.controls.backlight = 0;
                  },
                  {"write 0x24 0x00"}},
        FlushCase{"VisibleCursorFollowsTheText", hello,
                  [](Frame &f) {
                      // Against "Hello", column 4 turns to "p" and column 5 to a blank, one run
                      // from 0x83. The cursor is shown and placed after the cells, since writing
                      // them moves it; column 5 is 0x84.
                      text(f.screen, 1, 1, "Help");
                      f.controls.cursor = CursorShape::underline;
                      f.controls.cursor_column = 5;
                  },
                  concat({run_log(0x83, "p "), {"write 0x1f 0x0e", "write 0x1f 0x84"}})}),
    [](const testing::TestParamInfo<FlushCase> &param_info) { return param_info.param.name; });

TEST_F(Flushing, TheDisplayIsNotRewrittenWhileNothingChangesWithACursorShown) {
    const Draw with_cursor = [](Frame &f) {
        text(f.screen, 1, 1, "Hi");
        f.controls.cursor = CursorShape::block;
        f.controls.cursor_column = 3;
    };
    // This flush turns the cursor on and places it. The second finds the same controls and no
    // cells written, so send_controls has no reason to place it again.
    ASSERT_EQ(flush(with_cursor), 0);
    rec::reset();
    ASSERT_EQ(flush(with_cursor), 0);
    EXPECT_EQ(rec::log(), std::vector<std::string>{});
}

TEST_F(Flushing, AfterAFailedFlushTheNextSendsTheWholeScreen) {
    rec::Script failing;
    // Transaction 0 is the run's cursor instruction, which still succeeds.
    failing.fail_at = {1};  // the first character of the run
    rec::reset(failing);
    EXPECT_EQ(flush(hello), EREMOTEIO);

    rec::reset();
    ASSERT_EQ(flush(hello), 0);
    const std::string blanks(11, ' ');
    // Nothing is taken as shown after the failure, so both rows go out at full width, "Hello"
    // padded with 11 blanks to 16 cells. The controls follow: the backlight from SetUp and the
    // instruction for a hidden cursor, which needs no position.
    EXPECT_EQ(rec::log(), concat({run_log(0x80, "Hello" + blanks),
                                  run_log(0xc0, std::string(16, ' ')),
                                  {"write 0x24 0xff", "write 0x1f 0x0c"}}));

    // One successful flush makes the display known again, so the full resend does not repeat.
    rec::reset();
    ASSERT_EQ(flush(hello), 0);
    EXPECT_EQ(rec::log(), std::vector<std::string>{});
}

TEST_F(Flushing, AfterAFailedFlushCustomCharactersAreSentAgain) {
    const Draw bar = [](Frame &f) { f.screen.put(1, 1, *f.chars.place(hbar2)); };
    ASSERT_EQ(flush(bar), 0);
    rec::Script failing;
    failing.fail_from = 0;
    rec::reset(failing);
    // The frame is changed in place and flushed directly, so the bar stays in it. Its pattern was
    // sent already and only the "x" fails, yet the pattern must be loaded again.
    text(frame.screen, 2, 1, "x");
    EXPECT_EQ(link.flush(frame.screen, frame.chars, frame.controls), EREMOTEIO);

    rec::reset();
    ASSERT_EQ(flush(bar), 0);
    const std::vector<std::string> &log = rec::log();
    // The range below needs 18 lines to exist. Only the pattern at the front is compared; the
    // whole screen comes after it.
    ASSERT_GE(log.size(), 18u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 18), create_char_log(0, hbar2));
}

TEST_F(Flushing, AFailedKeyReadMakesTheNextFlushSendTheWholeScreen) {
    ASSERT_EQ(flush(hello), 0);
    rec::Script script;
    script.reads = {rec::FAIL};
    rec::reset(script);
    // The odd starting value shows that read_key sets the code to 0 even when the read fails.
    uint8_t code = 99;
    EXPECT_EQ(link.read_key(code), EREMOTEIO);
    EXPECT_EQ(code, 0);

    rec::reset();
    ASSERT_EQ(flush(hello), 0);
    // Each row is one cursor instruction and 16 characters, 34 writes in all. The frame equals the
    // one shown before, so without the failed read the log would be empty.
    EXPECT_EQ(rec::log().size(), 34u + 2u + 2u);  // both rows, their pauses, backlight, cursor
}

TEST_F(Flushing, KeyReadTakesOneCode) {
    rec::Script script;
    // The second code stays unread: the log must show a single read.
    script.reads = {5, 7};
    rec::reset(script);
    uint8_t code = 0;
    ASSERT_EQ(link.read_key(code), 0);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"write 0x03", "read 0x05"}));
}

TEST(OpeningTheModule, AModuleThatDoesNotAnswerIsAnError) {
    rec::Script script;
    script.reads = {rec::FAIL, rec::FAIL};
    rec::reset(script);
    ModuleLink link;
    std::string error;
    EXPECT_EQ(link.open("", 0x3c, error), EREMOTEIO);
    // The text stops before the bus number, which depends on the default bus that an empty name
    // selects.
    EXPECT_NE(error.find("no module answers at address 0x3c on /dev/i2c-"), std::string::npos)
        << error;
    // By then the bus had been joined, so open() has to close the handle itself when the version
    // read fails.
    EXPECT_FALSE(link.is_open());
}

TEST(OpeningTheModule, ABusThatIsNeitherNumberNorPathIsAnError) {
    rec::reset();
    ModuleLink link;
    std::string error;
    // Joining already fails here, so open() passes on the message it was given instead of
    // composing the one about an address that does not answer.
    EXPECT_EQ(link.open("i2c one", 0x3c, error), EINVAL);
    EXPECT_EQ(error,
              "Bus i2c one is no I2C bus: give its number (3 for /dev/i2c-3) or its device path");
}

}  // namespace
}  // namespace zentak_lcdd
