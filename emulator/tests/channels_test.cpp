// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The sensing channels' model: reproducible noise, drift, strength and
// crosstalk, and keys decoded from them as the keypad settings say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <vector>

#include "emulator/channels.h"
#include "emulator/module.h"
#include "emulator/options.h"
#include "tests/support/cases.h"

namespace {

using emu::Channels;
using emu::Module;
using emu::ms;
using emu::Nanos;

TEST(Channels, TheSameSeedGivesTheSameReadingsAndAnotherSeedOthers) {
    const auto readings = [](uint64_t seed) {
        Channels c;
        c.set_model(2, {.noise = 20});
        c.set_model(4, {.drift = 50});
        c.set_resting({}, {0, 300, 0, 0, 0, 0, 0, 0});
        c.set_seed(seed);
        std::vector<Channels::Readings> out;
        for (Nanos t = 0; t < ms(200); t += ms(7)) out.push_back(c.deltas_at(t));
        return out;
    };
    EXPECT_EQ(readings(1), readings(1));
    EXPECT_NE(readings(1), readings(2));
    for (const Channels::Readings &r : readings(1)) EXPECT_EQ(r[0] + r[2] + r[7], 0);
}

TEST(Channels, DefaultChannelsAreQuiet) {
    Channels c;
    for (Nanos t = 0; t < ms(2000); t += ms(13)) {
        EXPECT_EQ(c.deltas_at(t), Channels::Readings{});
        EXPECT_EQ(c.averages_at(t)[5], 500);
    }
}

TEST(Channels, NoiseHasTheStandardDeviationAsked) {
    Channels c;
    c.set_model(3, {.noise = 12});
    c.set_resting({}, {0, 0, 1000, 0, 0, 0, 0, 0});  // far from 0, so nothing is cut
    double sum = 0, square = 0;
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double v = c.deltas_at(ms(i))[2];
        sum += v;
        square += v * v;
    }
    const double mean = sum / n, sd = std::sqrt(square / n - mean * mean);
    EXPECT_NEAR(mean, 1000, 0.5);
    EXPECT_NEAR(sd, 12, 0.4);
    // One value for the whole millisecond.
    EXPECT_EQ(c.deltas_at(ms(5))[2], c.deltas_at(ms(5) + 999999)[2]);
}

TEST(Channels, DriftWandersUpAndBackOnceAMinute) {
    Channels c;
    c.set_model(1, {.drift = 80});
    double low = 1e9, high = -1;
    for (Nanos t = 0; t < ms(60000); t += ms(100)) {
        const double v = c.deltas_at(t)[0];
        low = std::min(low, v);
        high = std::max(high, v);
        EXPECT_EQ(c.averages_at(t)[0], 500 - v);
    }
    EXPECT_LE(low, 1);
    EXPECT_GE(high, 79);
    EXPECT_EQ(c.deltas_at(ms(1000))[0], c.deltas_at(ms(61000))[0]);
}

TEST(Channels, ATouchLiftsItsChannelByItsStrengthAndItsNeighboursByTheCrosstalk) {
    Channels c;
    c.set_model(5, {.strength = 150, .crosstalk = 0.3});
    c.touch({5, ms(100), ms(300)});
    c.touch({1, ms(100), ms(300)});
    const Channels::Readings held = c.deltas_at(ms(200));
    EXPECT_EQ(held, (Channels::Readings{400, 0, 0, 45, 150, 45, 0, 0}));
    EXPECT_EQ(c.averages_at(ms(200))[4], 481);  // 500 - 150 / 8, to the nearest count
    EXPECT_EQ(c.deltas_at(ms(500)), Channels::Readings{});
}

// A key held in the live view repeats: a new touch every 30 ms while the
// last still lasts. One finger, one touch: the delta stays at the touch's
// strength, its neighbours at their crosstalk.
TEST(Channels, OverlappingTouchesOfOneKeyAreOneTouchHeld) {
    Channels c;
    c.set_model(4, {.strength = 400, .crosstalk = 0.25});
    for (int i = 0; i < 40; ++i) c.touch({4, ms(100 + 30 * i), ms(300)});
    for (const Nanos t : {ms(600), ms(1000), ms(1300)})
        EXPECT_EQ(c.deltas_at(t), (Channels::Readings{0, 0, 100, 400, 100, 0, 0, 0})) << t;
}

// Keys decoded on the module over a run, with its settings written as a
// program would write them.
struct DecodeCase : NamedCase {
    std::function<void(Channels &)> panel;
    std::vector<int> settings;  // address, value pairs
    Nanos length;
    std::deque<uint8_t> keys;
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheKeysTheSettingsMake) {
    const DecodeCase &c = GetParam();
    Module m;
    for (size_t i = 0; i + 1 < c.settings.size(); i += 2)
        for (const int b : {0x91, c.settings[i], c.settings[i + 1]})
            m.send_byte(static_cast<uint8_t>(b), 0);
    c.panel(m.sensing());
    for (Nanos t = 0; t <= c.length; t += ms(250)) m.advance(t);  // a program reading now and then
    EXPECT_EQ(m.keys(), c.keys);
}

const auto touch7 = [](Channels &c) {
    c.set_model(7, {.crosstalk = 0.3});
    for (int i = 0; i < 3; ++i) c.touch({7, ms(500 + 1000 * i), ms(400)});
};

INSTANTIATE_TEST_SUITE_P(
    Settings, Decoding,
    testing::Values(
        DecodeCase{"OneTouchOneKey",
                   [](Channels &c) {
                       c.touch({3, ms(100), ms(300)});
                   },
                   {},
                   ms(1000),
                   {3}},
        // Above the trigger from 105 ms to 125 ms: the scans at 110 and 120
        // see it, two in a row.
        DecodeCase{"TapShorterThanTheDebounce",
                   [](Channels &c) {
                       c.touch({3, ms(100), ms(15)});
                   },
                   {},
                   ms(1000),
                   {}},
        DecodeCase{"TapWithALowerDebounce",
                   [](Channels &c) {
                       c.touch({3, ms(100), ms(15)});
                   },
                   {23, 2},
                   ms(1000),
                   {3}},
        // Scans at 10 ms (the one before the timebase changed), 110 and 210.
        DecodeCase{"SlowScansMissTheTap",
                   [](Channels &c) {
                       c.touch({3, ms(150), ms(30)});
                   },
                   {23, 1, 26, 100},
                   ms(1000),
                   {}},
        DecodeCase{"SlowScansCatchALongerTouch",
                   [](Channels &c) {
                       c.touch({3, ms(150), ms(100)});
                   },
                   {23, 1, 26, 100},
                   ms(1000),
                   {3}},
        DecodeCase{"TwoTouchesTwoKeys",
                   [](Channels &c) {
                       c.touch({2, ms(100), ms(200)});
                       c.touch({2, ms(500), ms(200)});
                   },
                   {},
                   ms(1000),
                   {2, 2}},
        // Hysteresis as large as the trigger: nothing is ever below the
        // release level, so the key is never let go.
        DecodeCase{"NeverReleased",
                   [](Channels &c) {
                       c.touch({2, ms(100), ms(200)});
                       c.touch({2, ms(500), ms(200)});
                   },
                   {20, 100},
                   ms(1000),
                   {2}},
        DecodeCase{"WeakKeyMissed",
                   [](Channels &c) {
                       c.set_model(5, {.strength = 90});
                       c.touch({5, ms(100), ms(300)});
                   },
                   {},
                   ms(1000),
                   {}},
        DecodeCase{"WeakKeyWithALowerTrigger",
                   [](Channels &c) {
                       c.set_model(5, {.strength = 90});
                       c.touch({5, ms(100), ms(300)});
                   },
                   {18, 0, 19, 60, 20, 8},
                   ms(1000),
                   {5}},
        // The neighbours pass the trigger a little after the touched key.
        DecodeCase{"CrosstalkGivesFalseKeys", touch7, {}, ms(3000), {7, 6, 8, 7, 6, 8, 7, 6, 8}},
        DecodeCase{
            "CrosstalkBelowAHigherTrigger", touch7, {18, 0, 19, 200, 20, 30}, ms(3000), {7, 7, 7}},
        // Trigger 300: noise of 120 passes it one reading in 160, four in a
        // row about once in seven years of scans.
        DecodeCase{"NoiseBelowAHigherTriggerAndDebounce",
                   [](Channels &c) { c.set_model(4, {.noise = 120}); },
                   {18, 1, 19, 0x2c, 20, 40, 23, 4},
                   ms(60000),
                   {}},
        // Resting above the trigger from the start: held, as with a finger on
        // it at power-on.
        DecodeCase{"AboveTheTriggerFromTheStart",
                   [](Channels &c) {
                       c.set_resting({}, {0, 0, 300, 0, 0, 0, 0, 0});
                   },
                   {},
                   ms(2000),
                   {}}),
    ByName());

// A fifth of the readings above the default trigger: three scans in a row
// happen about once a second.
TEST(NoisyChannel, GivesFalseKeysWithTheDefaultSettings) {
    Module m;
    m.sensing().set_model(4, {.noise = 120});
    for (Nanos t = 0; t <= ms(10000); t += ms(250)) m.advance(t);
    EXPECT_GE(m.keys().size(), 3u);
    EXPECT_EQ(std::count(m.keys().begin(), m.keys().end(), 4), std::ssize(m.keys()));
}

// zentak_emu's options, as far as the module: a list without a channel is
// every channel's, a later item overrides it.
TEST(ChannelOptions, ReachTheModelOfEachChannel) {
    const char *argv[] = {"zentak_emu", "--noise", "2,3:15",      "--drift", "4:30",
                          "--strength", "5:150",   "--crosstalk", "7:30",    "--seed",
                          "9",          "--",      "/bin/true"};
    emu::Options o;
    std::string error;
    ASSERT_TRUE(emu::parse_options(std::size(argv), const_cast<char **>(argv), o, error)) << error;
    Module m;
    emu::apply_options(o, m);
    const Channels &c = m.sensing();
    EXPECT_EQ(c.model(1).noise, 2);
    EXPECT_EQ(c.model(3).noise, 15);
    EXPECT_EQ(c.model(4).drift, 30);
    EXPECT_EQ(c.model(5).strength, 150);
    EXPECT_EQ(c.model(6).strength, 400);
    EXPECT_DOUBLE_EQ(c.model(7).crosstalk, 0.3);
    EXPECT_EQ(c.model(8).crosstalk, 0);
}

}  // namespace
