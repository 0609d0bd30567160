// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The module's command decoding: replies, the key buffer, the settings
// memory, reset, the pauses it checks, and the bus in front.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "emulator/bus.h"
#include "emulator/module.h"
#include "tests/support/cases.h"

namespace {

using emu::Module;
using emu::ms;
using emu::us;

// Each receive_byte call takes the next byte of the reply that is waiting, so the vector holds the
// reply in the order it was sent. The reads share one emulated time, and n = 0 reads nothing.
std::vector<int> read_n(Module &m, int n, emu::Nanos at = 0) {
    std::vector<int> bytes;
    for (int i = 0; i < n; ++i) bytes.push_back(m.receive_byte(at));
    return bytes;
}

TEST(ModuleKeys, EachCodeIsHandedOutOnceThenZero) {
    Module m;
    m.press(5);
    m.press(200);
    // Command 2 answers with the number of keys waiting and takes none out: the loop below still
    // gets both codes.
    m.send_byte(2, 0);
    EXPECT_EQ(read_n(m, 1), std::vector<int>{2});
    // Command 3 hands out the oldest key first. The two zeros show that an empty buffer answers 0,
    // and goes on doing so.
    for (int expected : {5, 200, 0, 0}) {
        m.send_byte(3, 0);
        EXPECT_EQ(m.receive_byte(0), expected);
    }
    // The buffer is empty by now, so a key goes in first; without it the 0 read at the end would
    // not show that the clear did anything.
    m.press(9);
    m.send_byte(1, 0);  // clear
    m.send_byte(3, ms(1));
    EXPECT_EQ(m.receive_byte(ms(1)), 0);
}

// The keys are given in the wrong order, 7 before 6, and must still arrive by their times. The
// read at 1000 ms gives 0 because 6 has been taken and 7 is not due until 1200 ms; the one at 800
// ms shows that a key is there at its very moment.
TEST(ModuleKeys, TimedKeysArriveInTimeOrder) {
    Module m;
    m.press_at(7, ms(1200));
    m.press_at(6, ms(800));
    const struct {
        emu::Nanos at;
        int code;
    } reads[] = {{ms(500), 0}, {ms(800), 6}, {ms(1000), 0}, {ms(1300), 7}, {ms(1400), 0}};
    for (const auto &r : reads) {
        m.send_byte(3, r.at);
        EXPECT_EQ(m.receive_byte(r.at), r.code) << r.at;
    }
    // A timed key leaves this list once its time has been reached, so nothing may remain after the
    // last read at 1400 ms.
    EXPECT_TRUE(m.keys_to_come().empty());
}

// An aggregate with a base: the name for NamedCase comes first in each initializer, then the
// command and the reply it must give.
struct ReplyCase : NamedCase {
    uint8_t command;
    std::vector<int> reply;
};

class ModuleReplies : public testing::TestWithParam<ReplyCase> {
  protected:
    // The values make a wrong byte order or channel order visible: 258 is 0x0102 and must come out
    // as 1, 2, while 0x1234 and 0x8001 stand in the last channel to show that the reply reaches
    // the end. The averages are the first list, the deltas the second.
    void SetUp() override {
        m.set_version(2, 10);
        m.set_id(0x4207);
        m.set_readings({1, 258, 0xFFFF, 0, 0, 0, 0, 0x1234}, {9, 0, 0, 0, 0, 0, 0, 0x8001});
    }
    Module m;
};

TEST_P(ModuleReplies, EachCommandGivesItsBytesInOrder) {
    const ReplyCase &c = GetParam();
    m.send_byte(c.command, 0);
    EXPECT_EQ(read_n(m, static_cast<int>(c.reply.size())), c.reply);
    // Past the reply there is nothing to say: the bus reads high.
    EXPECT_EQ(m.receive_byte(0), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ModuleReplies,
    testing::Values(ReplyCase{"Version", 0xA0, {2, 10}}, ReplyCase{"DeviceId", 0xA1, {0x42, 0x07}},
                    ReplyCase{"AveragesHighByteFirst",
                              10,
                              {0, 1, 1, 2, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}},
                    ReplyCase{"DeltasHighByteFirst",
                              11,
                              {0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x01}}),
    ByName());

// Borrows the fixture for its readings and has no parameter, so GetParam must not be called here.
// One of the two version bytes is left unread; if it were kept, the first read after 0xA1 would
// give 10 and not 0x42.
TEST_F(ModuleReplies, ANewCommandDropsWhatWasLeftOfTheLastReply) {
    m.send_byte(0xA0, 0);
    m.receive_byte(0);
    m.send_byte(0xA1, 0);
    EXPECT_EQ(read_n(m, 2), (std::vector<int>{0x42, 0x07}));
}

TEST(ModuleSettings, AddressAndValueAreArgumentsNotCommands) {
    Module m;
    m.press(5);
    // 0x91, 21, 7 is keyPtr = 7; 0x91, 1, 3 writes address 1: neither the
    // 21 (sleep) nor the 1 (clear buffer) is taken as a command.
    for (uint8_t b : {0x91, 21, 7, 0x91, 1, 3}) m.send_byte(b, 0);
    EXPECT_EQ(m.setting(21), 7);
    EXPECT_EQ(m.setting(1), 3);
    EXPECT_FALSE(m.asleep());
    // The key pressed at the start is what makes a clear visible: had the 1 been run as command 1,
    // the buffer would be empty.
    EXPECT_EQ(m.keys().size(), 1u);
    // Reading a setting takes an argument too. The 21 after 0x90 is the address, and the answer is
    // the 7 written above; as a command it would put the module to sleep.
    m.send_byte(0x90, 0);
    m.send_byte(21, 0);
    EXPECT_EQ(m.receive_byte(0), 7);
    EXPECT_TRUE(m.pause_violations().empty());
    EXPECT_TRUE(m.not_understood().empty());

    // Command 20 restores the defaults; 21 on its own is sleep.
    m.send_byte(20, 0);
    EXPECT_EQ(m.setting(21), Module::default_settings()[21]);
    m.send_byte(21, 0);
    EXPECT_TRUE(m.asleep());
    // The count command is enough to wake the module.
    m.send_byte(2, 0);
    EXPECT_FALSE(m.asleep());
}

// After 0x91 the module waits for an address and a value. A two-byte write in between must be
// carried out by itself and end that wait, so that the 3 after it asks for a key and gets 0 from
// the empty buffer.
TEST(ModuleSettings, ATwoByteWriteEndsAHalfDoneExchange) {
    Module m;
    m.send_byte(0x91, 0);
    m.write_byte_data(36, 77, 0);  // backlight, not the settings address
    m.send_byte(3, 0);             // a command again
    EXPECT_EQ(m.backlight(), 77);
    EXPECT_EQ(m.receive_byte(0), 0);
    // The abandoned 0x91 is reported once; the two transactions after it are ordinary commands.
    ASSERT_EQ(m.not_understood().size(), 1u);
}

// The display's empty instruction is how a driver ends an exchange it broke
// off on purpose: no complaint, and the next byte is a command again.
TEST(ModuleSettings, TheEmptyInstructionEndsAHalfDoneExchangeQuietly) {
    Module m;
    m.send_byte(0x91, 0);
    m.write_byte_data(31, 0x00, 0);
    m.send_byte(20, 0);  // EEreset, not an address
    EXPECT_EQ(m.setting(20), Module::default_settings()[20]);
    EXPECT_TRUE(m.not_understood().empty());
    m.send_byte(0x90, 0);
    m.write_byte_data(31, 0x01, 0);  // clear: an instruction that does something
    EXPECT_EQ(m.not_understood().size(), 1u);
}

// The backlight is moved to 200 after its default is set to 60, so the 60 read after the reset can
// only come from the stored setting. The reset is sent at 10 ms, past the 5 ms that the one
// character needs, and the x in the first cell must have become a space.
TEST(ModuleReset, EmptiesTheBufferAndRestartsTheDisplayButKeepsSettings) {
    Module m;
    m.press(4);
    for (uint8_t b : {0x91, 27, 60}) m.send_byte(b, 0);  // defaultBL 60
    m.write_byte_data(36, 200, 0);
    m.write_byte_data(32, 'x', 0);
    m.send_byte(0x95, ms(10));
    EXPECT_TRUE(m.keys().empty());
    EXPECT_EQ(m.display().ddram_at(0, 0), ' ');
    EXPECT_EQ(m.backlight(), 60);
    EXPECT_EQ(m.setting(27), 60);
}

// A channel counts when its delta is above the trigger, not equal to it. With 100 as the trigger,
// 150 on channel 2 sets bit 1 and 101 on channel 8 sets bit 7, giving 0x82; the 100 on channel 3
// sets nothing. Command 4 also stores the value sent with it, while command 5 is the scan alone.
TEST(ModuleKeypad, CommandsFourAndFiveReportChannelsAboveTheTrigger) {
    Module m;
    m.set_readings({}, {0, 150, 100, 0, 0, 0, 0, 101});  // trigger 100
    m.write_byte_data(4, 44, 0);
    EXPECT_EQ(m.receive_byte(0), 0x82);
    EXPECT_EQ(m.keypad_value(), 44);
    m.send_byte(5, 0);
    EXPECT_EQ(m.receive_byte(0), 0x82);
}

// A sequence of timed transactions and the short pauses it must show.
struct Tx {
    // Counted from the start of the sequence, not from the transaction before.
    emu::Nanos at;
    int command;     // one-byte write, or the command of a two-byte write
    // No byte can be negative, so the mark leaves 0 to 255 free as values.
    int value = -1;  // -1: one-byte write
};

struct PauseCase : NamedCase {
    std::vector<Tx> sequence;
    std::vector<std::string> after;  // the slow commands reported, in order
};
class Pauses : public testing::TestWithParam<PauseCase> {};

// Plays the sequence into a fresh module and compares the names of the slow commands that were not
// given their time. A violation carries the name of the earlier, slow command, not of the one that
// came too soon. Comparing whole vectors also catches a report too many or in the wrong order.
TEST_P(Pauses, NotesEveryTransactionThatCameTooSoon) {
    Module m;
    for (const Tx &t : GetParam().sequence) {
        if (t.value < 0)
            m.send_byte(static_cast<uint8_t>(t.command), t.at);
        else
            m.write_byte_data(static_cast<uint8_t>(t.command), static_cast<uint8_t>(t.value), t.at);
    }
    std::vector<std::string> after;
    for (const auto &v : m.pause_violations()) after.push_back(v.after);
    EXPECT_EQ(after, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    SlowCommands, Pauses,
    testing::Values(
        PauseCase{"ClearBufferLongEnough", {{0, 1}, {us(250), 3}}, {}},
        PauseCase{"ClearBufferTooShort", {{0, 1}, {us(249), 3}}, {"key buffer clear [0x01]"}},
        PauseCase{"ResetTooShort", {{0, 0x95}, {us(999), 0xA0}}, {"module reset [0x95]"}},
        PauseCase{"DisplayResetTooShort", {{0, 30}, {ms(349), 31, 0x80}}, {"display reset [0x1e]"}},
        PauseCase{"DisplayClearLongEnough", {{0, 31, 0x01}, {ms(30), 31, 0x80}}, {}},
        PauseCase{"DisplayClearTooShort",
                  {{0, 31, 0x01}, {ms(29), 31, 0x80}},
                  {"display clear [31, 0x01]"}},
        PauseCase{
            "DisplayHomeTooShort", {{0, 31, 0x02}, {ms(1), 32, 'a'}}, {"display home [31, 0x02]"}},
        // Only the transaction right after a slow one is checked.
        PauseCase{"OnlyTheNextTransactionCounts", {{0, 31, 0x01}, {ms(30), 3}, {ms(30), 2}}, {}},
        // A text needs 5 ms a character after its last one, before whatever
        // comes next that is no character.
        PauseCase{"TextLongEnough",
                  {{0, 31, 0x80}, {0, 32, 'a'}, {0, 32, 'b'}, {0, 32, 'c'}, {ms(15), 3}},
                  {}},
        PauseCase{"TextTooShort",
                  {{0, 31, 0x80}, {0, 32, 'a'}, {0, 32, 'b'}, {0, 32, 'c'}, {ms(14), 3}},
                  {"text of 3 characters"}},
        PauseCase{
            "TextsAreCountedApart",
            {{0, 32, 'a'}, {ms(5), 31, 0xC0}, {ms(5), 32, 'b'}, {ms(5), 32, 'c'}, {ms(14), 3}},
            {"text of 2 characters"}},
        // Characters after a gap that was their text's whole pause begin a
        // text of their own (the cursor address between went unseen); a
        // shorter gap leaves them one text.
        PauseCase{"TextAfterItsPauseIsDone",
                  {{0, 32, 'a'}, {0, 32, 'b'}, {ms(10), 32, 'c'}, {ms(15), 3}},
                  {}},
        PauseCase{"TextWithinItsPauseGoesOn",
                  {{0, 32, 'a'}, {0, 32, 'b'}, {ms(9), 32, 'c'}, {ms(23), 3}},
                  {"text of 3 characters"}},
        // 30 us after a CGRAM address and after every pattern byte.
        PauseCase{"PatternLongEnough",
                  {{0, 31, 0x48}, {us(30), 32, 1}, {us(60), 32, 2}, {us(90), 31, 0x80}},
                  {}},
        PauseCase{"PatternTooShort",
                  {{0, 31, 0x48}, {us(29), 32, 1}, {us(40), 32, 2}, {us(90), 31, 0x80}},
                  {"CGRAM address [31, 0x48]", "pattern byte [32, 0x01]"}},
        // Settings bytes are arguments: a 1 after 0x91 is no buffer clear.
        PauseCase{"SettingsArgumentsAreNotSlowCommands", {{0, 0x91}, {0, 1}, {0, 30}, {0, 3}}, {}}),
    ByName());

// Channel 2 (element 1 of the readings) touched from 100 ms for 200 ms.
struct TouchReading : NamedCase {
    emu::Nanos at;
    // The average drops by an eighth of the delta from its resting 500: a delta of 200 gives 475,
    // the full 400 gives 450.
    uint16_t delta, average;
};

class ModuleTouch : public testing::TestWithParam<TouchReading> {};

TEST_P(ModuleTouch, TheChannelsReadingsRiseAndFallWithTheTouch) {
    const TouchReading &r = GetParam();
    Module m;
    // Channels are numbered from 1 here, while the readings are indexed from 0.
    m.touch({2, ms(100), ms(200)});
    EXPECT_EQ(m.deltas_at(r.at)[1], r.delta);
    EXPECT_EQ(m.averages_at(r.at)[1], r.average);
    // The two values are added as int, so the sum cannot wrap round and is 0 only when both are.
    EXPECT_EQ(m.deltas_at(r.at)[0] + m.deltas_at(r.at)[2], 0) << "another channel moved";
    m.send_byte(11, r.at);
    // Two bytes a channel, high byte first: the first pair is the untouched channel 1, the second
    // is channel 2. A delta of 400 is 0x0190 and reads as 1, 144.
    EXPECT_EQ(read_n(m, 4, r.at), (std::vector<int>{0, 0, r.delta >> 8, r.delta & 0xFF}));
    m.send_byte(5, r.at);  // scan: the bit of each channel above the trigger
    EXPECT_EQ(m.receive_byte(r.at), r.delta > 100 ? 0x02 : 0);
}

// The delta takes 20 ms to rise to 400 and as long to fall. At 110 ms the touch is halfway up, at
// 200; it ends at 300 ms, so at 310 ms it is halfway down, at 200 again.
INSTANTIATE_TEST_SUITE_P(Times, ModuleTouch,
                         testing::Values(TouchReading{"Before", ms(90), 0, 500},
                                         TouchReading{"Rising", ms(110), 200, 475},
                                         TouchReading{"Held", ms(200), 400, 450},
                                         TouchReading{"Falling", ms(310), 200, 475},
                                         TouchReading{"After", ms(400), 0, 500}),
                         ByName());

struct TouchKeyCase : NamedCase {
    Module::Touch touch;
    int trigger;
    emu::Nanos decoded;  // -1: never
};

class TouchKey : public testing::TestWithParam<TouchKeyCase> {};

TEST_P(TouchKey, IsDecodedOnceWhenTheDeltaPassesTheTrigger) {
    const TouchKeyCase &c = GetParam();
    Module m;
    for (int b : {0x91, 18, c.trigger >> 8, 0x91, 19, c.trigger & 0xFF})
        m.send_byte(static_cast<uint8_t>(b), 0);
    m.touch(c.touch);
    if (c.decoded >= 0) {
        m.advance(c.decoded - us(1));
        EXPECT_TRUE(m.keys().empty());
        m.advance(c.decoded + us(1));
    }
    m.advance(emu::ms(2000));
    const std::deque<uint8_t> expected =
        c.decoded >= 0 ? std::deque<uint8_t>{static_cast<uint8_t>(c.touch.channel)}
                       : std::deque<uint8_t>{};
    EXPECT_EQ(m.keys(), expected);
}

// 400 over 20 ms passes 100 after 5.05 ms.
INSTANTIATE_TEST_SUITE_P(
    Touches, TouchKey,
    testing::Values(TouchKeyCase{"DefaultTrigger", {3, ms(100), ms(200)}, 100, ms(100) + us(5050)},
                    TouchKeyCase{"HigherTrigger", {3, ms(100), ms(200)}, 300, ms(100) + us(15050)},
                    TouchKeyCase{"TooShortToReachIt", {3, ms(100), ms(4)}, 100, -1},
                    TouchKeyCase{"TriggerAboveAnyTouch", {8, ms(100), ms(500)}, 400, -1}),
    ByName());

TEST(Bus, OnlyTheModulesAddressAnswers) {
    Module m;
    emu::Bus bus(m, 0x3c);
    EXPECT_EQ(bus.send_byte(0x3d, 0xA0, 0), -ENXIO);
    EXPECT_EQ(bus.receive_byte(0x3d, 0), -ENXIO);
    // What is sent to another address must not reach the module, not even as a count.
    EXPECT_EQ(m.transactions(), 0u);
    EXPECT_EQ(bus.send_byte(0x3c, 0xA0, 0), 0);
    EXPECT_EQ(bus.receive_byte(0x3c, 0), 1);
    // Its address alone (a quick write) is acknowledged, and tells it nothing.
    EXPECT_EQ(bus.quick(0x3c), 0);
    EXPECT_EQ(bus.quick(0x3d), -ENXIO);
    // The module counts the send and the receive but not the quick write; the bus counts that one
    // among its three attempts. The other three calls went to 0x3d.
    EXPECT_EQ(m.transactions(), 2u);
    const emu::Bus::Counts counts = bus.counts();
    EXPECT_EQ(counts.attempted, 3u);
    EXPECT_EQ(counts.other, 3u);
}

// The third argument is the number of the first transaction that fails, counted from 1. The key
// read in the second shows that the module worked until then; the three after it get -ENXIO and
// make up the unanswered count.
TEST(Bus, FromTheNthTransactionOnNothingAnswers) {
    Module m;
    m.press(8);
    emu::Bus bus(m, 0x3c, 3);
    EXPECT_EQ(bus.send_byte(0x3c, 3, 0), 0);
    EXPECT_EQ(bus.receive_byte(0x3c, 0), 8);
    EXPECT_EQ(bus.write_byte_data(0x3c, 36, 9, 0), -ENXIO);
    EXPECT_EQ(bus.send_byte(0x3c, 3, 0), -ENXIO);
    EXPECT_EQ(bus.receive_byte(0x3c, 0), -ENXIO);
    EXPECT_EQ(m.backlight(), 128);  // the failed write never reached it
    EXPECT_EQ(bus.counts().unanswered, 3u);
}

}  // namespace
