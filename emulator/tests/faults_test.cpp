// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The faults of a real bus on the model: each kind of transient error with
// what the module did before it failed, rules aimed at one command or half,
// the same faults from the same seed, power cuts, slow replies and a stuck
// bus; and the library's operations meeting them in-process.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bus/wiringpi.h"
#include "emulator/bus.h"
#include "emulator/provider.h"
#include "emulator/report.h"
#include "tests/support/cases.h"
#include "zentak/zentak.h"

namespace {

using emu::Bus;
using emu::Faults;
using emu::Half;
using emu::Module;
using emu::ms;

constexpr uint8_t at = 0x3c;

Faults every(int error, bool taken, Half half = Half::any, int command = -1) {
    Faults f;
    f.errors.push_back({error, 1.0, command, half, taken});
    return f;
}

struct KindCase : NamedCase {
    int error;
    bool taken;  // the module had the transaction before the failure
};

class FaultKinds : public testing::TestWithParam<KindCase> {};

// A backlight write and a key read that fail: the module acted on the write
// and handed out the key code only where the failure came after it had them.
TEST_P(FaultKinds, FailWithTheirErrorAndTheModuleHadItOrNot) {
    const KindCase &c = GetParam();
    Module m;
    m.press(7);
    m.press(8);
    Bus bus(m, at);
    bus.set_faults(every(c.error, c.taken, Half::any, 36));
    emu::Nanos busy = -1;
    EXPECT_EQ(bus.write_byte_data(at, 36, 9, 0, &busy), -c.error);
    // A timeout takes the adapter's; the others come at once.
    EXPECT_EQ(busy, c.error == ETIMEDOUT ? ms(35) : 0);
    EXPECT_EQ(m.backlight(), c.taken ? 9 : 128);
    bus.set_faults(every(c.error, c.taken, Half::read));
    EXPECT_EQ(bus.send_byte(at, 3, ms(1)), 0);
    EXPECT_EQ(bus.receive_byte(at, ms(2)), -c.error);
    // The command took key 7 out of the buffer into its reply; a read the
    // module never saw leaves it there for the next read.
    EXPECT_EQ(m.keys().size(), 1u);
    bus.set_faults({});
    EXPECT_EQ(bus.receive_byte(at, ms(3)), c.taken ? 0xFF : 7);
    const emu::FaultCounts f = bus.fault_counts();
    EXPECT_EQ(f.errors(), 2u);
    EXPECT_EQ(f.taken, c.taken ? 2u : 0u);
    EXPECT_EQ(f.keys_lost, c.taken ? 1u : 0u);
    EXPECT_EQ(bus.counts().unanswered, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultKinds,
                         testing::Values(KindCase{"NoAcknowledgeOfTheAddress", ENXIO, false},
                                         KindCase{"NoAcknowledgeOfTheData", EREMOTEIO, true},
                                         KindCase{"InputOutputError", EIO, true},
                                         KindCase{"TimedOut", ETIMEDOUT, true},
                                         KindCase{"EioBeforeTheModuleHadIt", EIO, false}),
                         ByName());

// A rule aimed at the key command's reply leaves the other exchanges alone,
// the settings memory's argument bytes included (they belong to 0x90).
TEST(Faults, AimedAtOneCommandsReplyHitsOnlyThat) {
    Module m;
    m.press(5);
    Bus bus(m, at);
    bus.set_faults(every(EIO, true, Half::read, 3));
    EXPECT_EQ(bus.send_byte(at, 0xA0, 0), 0);
    EXPECT_EQ(bus.receive_byte(at, 0), 1);
    EXPECT_EQ(bus.send_byte(at, 0x90, 0), 0);
    EXPECT_EQ(bus.send_byte(at, 3, 0), 0);     // the address 3, no key command
    EXPECT_EQ(bus.receive_byte(at, 0), 0xFF);  // an erased cell
    EXPECT_EQ(bus.send_byte(at, 3, 0), 0);     // the key command's own write
    EXPECT_EQ(bus.receive_byte(at, 0), -EIO);
    EXPECT_TRUE(m.keys().empty());
    bus.set_faults(every(ENXIO, false, Half::write, 0x90));
    EXPECT_EQ(bus.send_byte(at, 0x90, 0), -ENXIO);
    EXPECT_EQ(bus.send_byte(at, 0x91, 0), 0);
    EXPECT_EQ(bus.send_byte(at, 27, 0), 0);  // 0x91's address, not 0x90's
}

// Which transactions fail, over a run of them.
std::string pattern_of(uint64_t seed, double rate) {
    Module m;
    Bus bus(m, at);
    Faults f;
    f.errors.push_back({EIO, rate, -1, Half::any, true});
    f.seed = seed;
    bus.set_faults(f);
    std::string marks;
    for (int i = 0; i < 20000; ++i) marks += bus.send_byte(at, 2, 0) == 0 ? '.' : 'x';
    return marks;
}

TEST(Faults, TheSameSeedGivesTheSameFaultsAtTheirRate) {
    const std::string first = pattern_of(7, 0.05);
    EXPECT_EQ(first, pattern_of(7, 0.05));
    EXPECT_NE(first, pattern_of(8, 0.05));
    const auto failed = std::count(first.begin(), first.end(), 'x');
    // 1000 expected; the bounds are over six standard deviations wide.
    EXPECT_GT(failed, 800);
    EXPECT_LT(failed, 1200);
    EXPECT_EQ(pattern_of(7, 0).find('x'), std::string::npos);
}

// The module as a real one is after its power came back: what it was given
// is gone, its settings memory stays and sets the backlight.
TEST(Faults, APowerCutLeavesTheModuleAsAfterPowerOn) {
    Module m;
    Bus bus(m, at);
    Faults f;
    f.power_cuts.push_back({ms(1000), ms(200)});
    bus.set_faults(f);
    const auto send = [&](uint8_t command, uint8_t value, emu::Nanos now) {
        return bus.write_byte_data(at, command, value, now);
    };
    ASSERT_EQ(send(31, 0x40, 0), 0);  // CGRAM address 0
    for (int row = 0; row < 8; ++row) ASSERT_EQ(send(32, 0x15, ms(1 + row)), 0);
    ASSERT_EQ(send(31, 0x80, ms(10)), 0);
    ASSERT_EQ(send(32, 'A', ms(11)), 0);
    ASSERT_EQ(send(36, 200, ms(20)), 0);
    ASSERT_EQ(send(37, 10, ms(21)), 0);
    for (const uint8_t byte : {0x91, 27, 77}) ASSERT_EQ(bus.send_byte(at, byte, ms(30)), 0);
    m.press(4);
    m.press_at(5, ms(1100));  // while off: never decoded
    m.press_at(6, ms(1300));
    const Module::State before = m.state();

    EXPECT_EQ(bus.send_byte(at, 2, ms(999)), 0);
    EXPECT_EQ(bus.receive_byte(at, ms(999)), 1);
    EXPECT_EQ(bus.send_byte(at, 2, ms(1000)), -ENXIO);
    EXPECT_EQ(bus.send_byte(at, 2, ms(1199)), -ENXIO);
    EXPECT_EQ(bus.send_byte(at, 2, ms(1200)), 0);
    EXPECT_EQ(bus.receive_byte(at, ms(1200)), 0);
    EXPECT_EQ(emu::display_lines(m.display()), "|                |\n|                |\n");
    EXPECT_TRUE(m.display().display_on());
    EXPECT_NE(m.display().state().cgram, before.display.cgram);
    EXPECT_EQ(m.backlight(), 77);
    EXPECT_EQ(m.contrast(), 40);
    EXPECT_EQ(m.setting(27), 77);
    EXPECT_EQ(m.state().settings, before.settings);
    EXPECT_EQ(bus.send_byte(at, 3, ms(1400)), 0);
    EXPECT_EQ(bus.receive_byte(at, ms(1400)), 6);  // the key after the cut
    EXPECT_EQ(bus.receive_byte(at, ms(1400)), 0xFF);
    const emu::FaultCounts c = bus.fault_counts();
    EXPECT_EQ(c.power_cuts, 1u);
    EXPECT_EQ(c.powerless, 2u);
    EXPECT_EQ(bus.counts().unanswered, 2u);
}

// The state log: a line at each change of what the module shows, none for a
// transaction that changes nothing, and the module as after power-on at the
// first transaction of a cut.
TEST(Faults, TheStateLogWritesEachChangeAsItHappens) {
    Module m;
    Bus bus(m, at);
    Faults f;
    f.power_cuts.push_back({ms(1000), ms(200)});
    bus.set_faults(f);
    FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    bus.set_state_log(fileno(log), 3);
    const auto send = [&](uint8_t command, uint8_t value, int at_ms) {
        return bus.write_byte_data(at, command, value, ms(at_ms));
    };
    ASSERT_EQ(send(31, 0x48, 0), 0);  // CGRAM address 8: slot 1
    ASSERT_EQ(send(32, 0x1F, 1), 0);
    ASSERT_EQ(send(31, 0x0E, 2), 0);  // display on, cursor on, no blink
    ASSERT_EQ(send(31, 0xC3, 3), 0);  // row 2, column 4
    ASSERT_EQ(send(32, 'A', 4), 0);
    ASSERT_EQ(send(36, 200, 5), 0);
    ASSERT_EQ(send(37, 10, 6), 0);
    ASSERT_EQ(bus.send_byte(at, 2, ms(7)), 0);  // the key count: nothing shown changes
    ASSERT_EQ(bus.receive_byte(at, ms(7)), 0);
    const std::string before = emu::state_line(m);
    EXPECT_EQ(bus.send_byte(at, 2, ms(1100)), -ENXIO);
    bus.settle(ms(1300));
    bus.set_state_log(-1, 0);
    EXPECT_EQ(send(36, 9, 1400), 0);  // no longer logged

    std::string text(4096, '\0');
    std::rewind(log);
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    // The first state, six changes (the key count changes nothing) and the cut.
    ASSERT_EQ(lines.size(), 8u) << text;
    const auto hex = [](const std::string &bytes) {
        std::string out;
        for (const char c : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
            out += two;
        }
        return out;
    };
    const std::string rows = hex(std::string(16, ' ') + "   A" + std::string(12, ' '));
    const std::string cgram = hex(std::string(8, '\0') + "\x1f" + std::string(55, '\0'));
    EXPECT_EQ(lines[0].rfind("0.000000 i2c-3 0x3c rows=" + hex(std::string(32, ' ')) +
                                 " cgram=" + hex(std::string(64, '\0')) + " display=on ",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[6], "0.006000 i2c-3 0x3c rows=" + rows + " cgram=" + cgram +
                            " display=on cursor=on blink=off address=ddram:0x44 backlight=200 "
                            "contrast=10 mode=0");
    EXPECT_EQ(lines[6].substr(20), before);
    // After the cut: blank, the patterns gone, cursor, backlight (defaultBL)
    // and contrast at power-on.
    EXPECT_EQ(
        lines[7].rfind("1.100000 i2c-3 0x3c rows=" + hex(std::string(32, ' ')) + " cgram=", 0), 0u)
        << lines[7];
    EXPECT_EQ(lines[7].find(cgram), std::string::npos) << lines[7];
    EXPECT_NE(lines[7].find(" display=on cursor=off blink=off address=ddram:0x00 backlight=128 "
                            "contrast=40 mode=0"),
              std::string::npos)
        << lines[7];
}

// A report in the middle of a cut, with no transaction since it began, sees
// the module without power.
TEST(Faults, APowerCutTakesEffectWithoutATransaction) {
    Module m;
    m.press(4);
    Bus bus(m, at);
    Faults f;
    f.power_cuts.push_back({ms(100), ms(5000)});
    bus.set_faults(f);
    bus.settle(ms(50));
    EXPECT_EQ(m.keys().size(), 1u);
    bus.settle(ms(150));
    EXPECT_TRUE(m.keys().empty());
    EXPECT_EQ(bus.fault_counts().power_cuts, 1u);
}

TEST(Faults, ASlowReplyPastTheAdaptersTimeoutFailsAfterTheModuleTookIt) {
    Module m;
    Bus bus(m, at);
    Faults f;
    f.slow = {1.0, ms(20), 36};
    bus.set_faults(f);
    emu::Nanos busy = 0;
    EXPECT_EQ(bus.write_byte_data(at, 36, 9, 0, &busy), 0);
    EXPECT_EQ(busy, ms(20));
    f.slow.stretch = ms(50);
    bus.set_faults(f);
    EXPECT_EQ(bus.write_byte_data(at, 36, 10, ms(100), &busy), -ETIMEDOUT);
    EXPECT_EQ(busy, ms(35));
    EXPECT_EQ(m.backlight(), 10);
    EXPECT_EQ(bus.write_byte_data(at, 37, 11, ms(200), &busy), 0);  // another command
    EXPECT_EQ(busy, 0);
    const emu::FaultCounts c = bus.fault_counts();
    EXPECT_EQ(c.slow, 2u);
    EXPECT_EQ(c.slow_timed_out, 1u);
}

TEST(Faults, AStuckBusTimesOutEveryAddressForAWhile) {
    Module m, other;
    Bus bus(m, at);
    bus.add_module(other, 0x3d);
    Faults f;
    f.stuck.push_back({ms(100), ms(50)});
    f.adapter_timeout = ms(25);
    bus.set_faults(f);
    emu::Nanos busy = 0;
    EXPECT_EQ(bus.send_byte(at, 0xA0, ms(120), &busy), -ETIMEDOUT);
    EXPECT_EQ(busy, ms(25));
    EXPECT_EQ(bus.write_byte_data(0x3d, 36, 1, ms(130)), -ETIMEDOUT);
    EXPECT_EQ(bus.receive_byte(0x50, ms(140)), -ETIMEDOUT);  // nobody's address
    EXPECT_EQ(bus.quick(at, ms(149)), -ETIMEDOUT);
    EXPECT_EQ(m.transactions() + other.transactions(), 0u);
    EXPECT_EQ(bus.send_byte(at, 0xA0, ms(150), &busy), 0);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(bus.fault_counts().stuck, 4u);
    EXPECT_EQ(bus.fault_counts(1).stuck, 4u);
}

TEST(Faults, TheReportCountsEachKind) {
    Module m;
    emu::FaultCounts f;
    f.eio = 3;
    f.enxio = 1;
    f.taken = 3;
    f.keys_lost = 1;
    f.power_cuts_given = true;
    f.power_cuts = 2;
    f.powerless = 5;
    f.slow = 4;
    f.slow_timed_out = 1;
    f.stuck = 6;
    const std::string text = emu::report(m, {at, 40, 5, 0}, ms(10), 1, "", false, false, f);
    EXPECT_NE(text.find("transactions: 40, 5 not answered\n"
                        "injected errors: ENXIO 1, EIO 3; 3 after the module had taken the "
                        "transaction\n"
                        "key codes lost: 1 (handed out in a reply that failed)\n"
                        "power cuts: 2, 5 transactions while the power was off\n"
                        "slow replies: 4, 1 past the adapter's timeout (ETIMEDOUT)\n"
                        "stuck bus: 6 transactions timed out (ETIMEDOUT), every address\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(emu::report(m, {at, 40, 0, 0}, ms(10)).find("injected"), std::string::npos);
}

// The library in-process on a faulty bus: the virtual clock spends what the
// adapter waited, the failure status says what went wrong, and a display
// byte that failed after the module took it is on the display.
TEST(Faults, TheProviderGivesTheSameFaultsToTheLibrary) {
    Faults f;
    f.errors.push_back({EIO, 1.0, 32, Half::any, true});
    f.slow = {1.0, ms(50), 3};
    const Module &m = emu::reset_provider(at, f);
    const int handle = zentak_join(at);
    zentak_clearError();
    lcd_write(handle, 'A');
    EXPECT_EQ(zentak_error(), EIO);
    EXPECT_EQ(emu::display_lines(m.display()), "|A               |\n|                |\n");
    const emu::Nanos before = emu::provider_clock();
    zentak_clearError();
    key(handle);
    EXPECT_EQ(zentak_error(), ETIMEDOUT);
    const emu::FaultCounts c = emu::provider_bus().fault_counts();
    EXPECT_EQ(c.eio, 1u);
    EXPECT_GE(c.slow_timed_out, 1u);
    EXPECT_EQ(emu::provider_clock() - before, static_cast<emu::Nanos>(c.slow_timed_out) * ms(35));
    emu::reset_provider(at);
    EXPECT_EQ(emu::provider_bus().fault_counts().errors(), 0u);
}

// The library in-process where the module now and then acknowledges no
// address (one transaction in ten): with the retry on, texts, a custom
// character, key takes, a settings write, a reset and a clear each arrive
// once and whole, with every pause the module needs; with the retry off the
// same faults leave the module wrong. Seeded: each run meets the same faults.
struct UnansweredCase : NamedCase {
    int repeats;
    bool whole;
};

class Unanswered : public testing::TestWithParam<UnansweredCase> {};

TEST_P(Unanswered, TransactionsArriveOnceAndWhole) {
    const UnansweredCase &c = GetParam();
    Faults f;
    f.errors.push_back({ENXIO, 0.1, -1, Half::any, false});
    f.seed = 4;
    Module &m = emu::reset_provider(at, f);
    for (uint8_t code = 1; code <= 6; ++code) m.press(code);
    const int handle = zentak_join(at);
    ASSERT_EQ(zentak_set_retry(handle, c.repeats), 0);
    zentak_clearError();
    lcd_string(handle, 1, 1, "no address seen");
    lcd_string(handle, 2, 3, "once");
    const std::array<uint8_t, 8> bar = {31, 31, 31, 31, 31, 31, 31, 31};
    lcd_createChar(handle, 2, bar.data());
    lcd_string(handle, 2, 16, "\x02");
    const bool drawn =
        emu::display_lines(m.display()) == "|no address seen |\n|  once         \u2461|\n" &&
        m.display().pattern(2) == bar;
    std::vector<int> codes;
    for (int i = 0; i < 4; ++i) codes.push_back(key(handle));
    EEWrite(handle, 22, 0x5a);
    sv3_reset(handle);
    delayMicroseconds(1000);  // the reset's usleep(), which the virtual clock does not see
    const bool reset = m.keys().empty();
    codes.push_back(key(handle));
    lcd_clear(handle);
    lcd_string(handle, 1, 5, "again");
    const bool redrawn =
        emu::display_lines(m.display()) == "|    again       |\n|                |\n";

    zentak_fault_counts counts{};
    ASSERT_EQ(zentak_faults(handle, &counts), 0);
    EXPECT_GT(emu::provider_bus().fault_counts().enxio, 5u);
    EXPECT_TRUE(m.not_understood().empty());
    const bool codes_once = codes == std::vector<int>{1, 2, 3, 4, 0};
    const bool set = reset && m.setting(22) == 0x5a;
    EXPECT_EQ(drawn && redrawn && codes_once && set, c.whole);
    EXPECT_EQ(zentak_error(), c.whole ? 0 : ENXIO);
    if (c.whole) {
        for (const emu::PauseViolation &v : m.pause_violations())
            ADD_FAILURE() << v.next << " came " << v.gap << " ns after " << v.after
                          << ", which needs " << v.needed;
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(redrawn);
        EXPECT_TRUE(codes_once);
        EXPECT_TRUE(set);
        EXPECT_EQ(counts.display_failed, 0u);
        EXPECT_EQ(counts.keys_lost, 0u);
        // Every failed try was followed by a repeat of its own transaction,
        // and each transaction that failed got through on one.
        EXPECT_EQ(counts.retries, counts.failures[ZENTAK_FAULT_NO_ANSWER]);
        EXPECT_GT(counts.recovered, 0u);
        EXPECT_LE(counts.recovered, counts.retries);
    } else {
        EXPECT_GT(counts.display_failed, 0u);
        EXPECT_EQ(counts.retries, 0u);
    }
    zentak_close(handle);
    emu::reset_provider(at);
}

INSTANTIATE_TEST_SUITE_P(Retry, Unanswered,
                         testing::Values(UnansweredCase{"On", 2, true},
                                         UnansweredCase{"Off", 0, false}),
                         ByName());

}  // namespace
