// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The tuning arithmetic on synthetic recordings of known channels: what it
// suggests must separate every touch from everything untouched in the
// recording itself, and say which channel is the trouble.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/support/cases.h"
#include "zentak/tuning.h"

namespace {

using namespace zentak::tuning;

struct Panel {
    std::array<double, channels> sigma{}, touch{}, crosstalk{};
    std::array<double, channels> drift{};  // rise over the whole recording
    bool touches = true;
};

Panel quiet() {
    Panel p;
    p.sigma.fill(2);
    p.touch.fill(400);
    return p;
}

// Hands off for 4 s, then each key for 1 s with a settling time around it,
// every 20 ms, as tune record makes one.
Recording record(const Panel &p) {
    // The same recording every run, so that a failure can be looked into.
    std::mt19937 random(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    std::normal_distribution<double> unit(0, 1);
    Recording r;
    std::vector<int> phases;
    for (int i = 0; i < 200; ++i) phases.push_back(0);
    if (p.touches) {
        for (int k = 1; k <= channels; ++k) {
            for (int i = 0; i < 10; ++i) phases.push_back(-1);
            for (int i = 0; i < 50; ++i) phases.push_back(k);
            for (int i = 0; i < 10; ++i) phases.push_back(-1);
            for (int i = 0; i < 25; ++i) phases.push_back(0);
        }
    }
    for (size_t i = 0; i < phases.size(); ++i) {
        Sample s;
        s.ms = 20.0 * double(i);
        s.touching = phases[i];
        const double along = double(i) / double(phases.size());
        std::array<double, channels> finger{};
        if (s.touching > 0) {
            const int k = s.touching - 1;
            finger[k] += p.touch[k];
            if (k > 0) finger[k - 1] += p.touch[k] * p.crosstalk[k];
            if (k < channels - 1) finger[k + 1] += p.touch[k] * p.crosstalk[k];
        }
        for (int c = 0; c < channels; ++c) {
            const double v = 20 + p.drift[c] * along + finger[c] + p.sigma[c] * unit(random);
            s.deltas[c] = static_cast<uint16_t>(std::clamp(std::round(v), 0.0, 65535.0));
        }
        r.samples.push_back(s);
    }
    return r;
}

struct TuneCase : NamedCase {
    Panel panel;
    bool found;
    int weakest;  // 0: any (the touches are equally strong)
    std::array<std::string, channels> verdicts;
    std::string why;  // part of it, when nothing is found
};

class Suggest : public testing::TestWithParam<TuneCase> {};

TEST_P(Suggest, SeparatesEveryTouchFromEverythingUntouched) {
    const TuneCase &c = GetParam();
    const Recording r = record(c.panel);
    const Suggestion s = suggest(r);
    EXPECT_EQ(s.found, c.found) << s.why;
    if (c.weakest) {
        EXPECT_EQ(s.weakest, c.weakest);
    }
    for (int ch = 0; ch < channels; ++ch)
        EXPECT_EQ(s.channels[ch].verdict(), c.verdicts[ch]) << "channel " << ch + 1;
    if (!c.found) {
        EXPECT_NE(s.why.find(c.why), std::string::npos) << s.why;
        return;
    }
    EXPECT_TRUE(s.why.empty()) << s.why;
    // Against the recording itself: every held touch stays above the
    // trigger, nothing untouched reaches the release level.
    const double release = double(s.trigger) - s.hysteresis;
    ASSERT_GT(s.hysteresis, 0u);
    for (const Sample &x : r.samples) {
        for (int ch = 0; ch < channels; ++ch) {
            if (x.touching == ch + 1) {
                EXPECT_GT(x.deltas[ch], s.trigger) << "touch of " << ch + 1 << " at " << x.ms;
            } else if (x.touching >= 0) {
                EXPECT_LT(x.deltas[ch], release) << "channel " << ch + 1 << " at " << x.ms;
            }
        }
    }
    EXPECT_GT(s.press_margin, 0);
    EXPECT_GT(s.release_margin, 0);
    // The vendors' rule: 50-70 % of the weakest touch.
    EXPECT_GE(s.trigger, 0.5 * s.weakest_level);
    EXPECT_LE(s.trigger, 0.7 * s.weakest_level);
    EXPECT_GE(s.debounce, 2u);
    EXPECT_LE(s.debounce, 6u);  // a 60 ms tap at 10 ms a scan
}

Panel with(Panel p, auto change) {
    change(p);
    return p;
}

const std::array<std::string, channels> all_pass{"pass", "pass", "pass", "pass",
                                                 "pass", "pass", "pass", "pass"};
std::array<std::string, channels> but(int channel, const std::string &verdict,
                                      std::array<std::string, channels> v = all_pass) {
    v[channel - 1] = verdict;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, Suggest,
    testing::Values(TuneCase{"Clean", quiet(), true, 0, all_pass, ""},
                    TuneCase{"OneNoisyChannel", with(quiet(), [](Panel &p) { p.sigma[2] = 100; }),
                             false, 0, but(3, "noisy"), "channel 3's untouched delta"},
                    // Noisier than the others, though its touch still stands out.
                    TuneCase{"NoisyButSeparable", with(quiet(), [](Panel &p) { p.sigma[2] = 12; }),
                             true, 0, but(3, "noisy"), ""},
                    TuneCase{"OneWeakChannel", with(quiet(), [](Panel &p) { p.touch[4] = 150; }),
                             true, 5, but(5, "weak"), ""},
                    TuneCase{"Crosstalk", with(quiet(), [](Panel &p) { p.crosstalk[6] = 0.35; }),
                             true, 0, but(7, "crosstalk into 6, crosstalk into 8"), ""},
                    TuneCase{"Drift", with(quiet(), [](Panel &p) { p.drift[1] = 60; }), true, 0,
                             all_pass, ""},
                    TuneCase{"WeakKeyBesideCrosstalk",
                             with(quiet(),
                                  [](Panel &p) {
                                      p.touch[4] = 150;
                                      p.crosstalk[6] = 0.5;
                                  }),
                             false, 5, but(5, "weak", but(7, "crosstalk into 6, crosstalk into 8")),
                             "(crosstalk), but channel 5's touch"},
                    TuneCase{"NoTouches",
                             with(quiet(), [](Panel &p) { p.touches = false; }),
                             false,
                             0,
                             {"not touched", "not touched", "not touched", "not touched",
                              "not touched", "not touched", "not touched", "not touched"},
                             "no touch in the recording"}),
    ByName());

// The weakest channel is named; in a clean panel it is whichever touch
// came out lowest, so the table leaves it to this check.
TEST(Suggest, NamesTheWeakestTouchAndMeasuresEachChannel) {
    Panel p = quiet();
    p.touch = {400, 380, 420, 390, 410, 300, 400, 400};
    p.sigma[3] = 10;
    const Suggestion s = suggest(record(p));
    ASSERT_TRUE(s.found) << s.why;
    EXPECT_EQ(s.weakest, 6);
    EXPECT_NEAR(s.weakest_level, 320, 3);
    const ChannelReport &four = s.channels[3];
    EXPECT_NEAR(four.rest.sd, 10, 1.5);
    EXPECT_GT(four.rest.peak_to_peak, 4 * four.rest.sd);
    EXPECT_NEAR(four.signal, 390, 4);
    EXPECT_NEAR(four.snr, 39, 6);
    EXPECT_TRUE(four.crosstalk_into.empty());
}

TEST(Suggest, DriftIsMeasuredApartFromTheNoise) {
    Panel p = quiet();
    p.drift[1] = 60;
    const Suggestion s = suggest(record(p));
    // 4 s of the untouched start plus the rests between keys: the drift
    // over the whole recording shows in the spread of the seconds' means.
    EXPECT_GT(s.channels[1].drift, 45);
    EXPECT_LT(s.channels[1].rest.sd, 4);
    EXPECT_LT(s.channels[0].drift, 4);
}

// The rule itself, pinned to numbers worked out by hand on recordings with
// no randomness: the properties above hold for many rules, these for one.
// Each channel rests at its level; key k's touch puts touch[k] on its
// channel and lifts the next channel to beside[k] (0: leaves it).
struct Flat {
    std::array<uint16_t, channels> rest{}, touch{}, beside{};
};

Recording flat_recording(const Flat &p) {
    // Whole seconds of each phase (50 readings of 20 ms) and a ripple of
    // +-1 around the rest level: every second's mean is the rest level, so
    // the drift is 0 and the noise's sd 1, and the numbers below are exact.
    Recording r;
    std::vector<int> phases(200, 0);
    for (int k = 1; k <= channels; ++k) {
        if (!p.touch[k - 1]) continue;
        phases.insert(phases.end(), 50, k);
        phases.insert(phases.end(), 50, 0);
    }
    for (size_t i = 0; i < phases.size(); ++i) {
        Sample s;
        s.ms = 20.0 * double(i);
        s.touching = phases[i];
        for (int c = 0; c < channels; ++c) {
            int v = p.rest[c] ? p.rest[c] + (i % 2 ? -1 : 1) : 0;
            if (s.touching == c + 1) v = p.touch[c];
            if (c > 0 && s.touching == c && p.beside[c - 1]) v = p.beside[c - 1];
            s.deltas[c] = static_cast<uint16_t>(v);
        }
        r.samples.push_back(s);
    }
    return r;
}

struct PinnedCase : NamedCase {
    Flat panel;
    unsigned trigger, hysteresis, debounce;
    double press_margin, release_margin;
};

class SuggestPinned : public testing::TestWithParam<PinnedCase> {};

TEST_P(SuggestPinned, GivesTheNumbersOfTheRule) {
    const PinnedCase &c = GetParam();
    const Suggestion s = suggest(flat_recording(c.panel));
    ASSERT_TRUE(s.found) << s.why;
    EXPECT_EQ(s.trigger, c.trigger);
    EXPECT_EQ(s.hysteresis, c.hysteresis);
    EXPECT_EQ(s.debounce, c.debounce);
    EXPECT_DOUBLE_EQ(s.press_margin, c.press_margin);
    EXPECT_DOUBLE_EQ(s.release_margin, c.release_margin);
}

Flat flat(uint16_t rest, uint16_t touch) {
    Flat p;
    p.rest.fill(rest);
    p.touch.fill(touch);
    return p;
}

INSTANTIATE_TEST_SUITE_P(Recordings, SuggestPinned,
                         testing::Values(
                             // Every touch 400 over a rest of 20 +-1: the band is 200 to 280 and
                             // 240 (60 %) fits, hyst 15 % of it = 36. The release level 204
                             // clears the highest untouched reading, 21, by 183; the touch clears
                             // 240 by 160. Noise of sd 1 at 220 below the trigger: the least
                             // debounce, 2 scans, is plenty.
                             PinnedCase{"InTheBand", flat(20, 400), 240, 36, 2, 160, 183},
                             // Key 3 touched at 300 lifts channel 4 to 170. The preferred trigger
                             // 180 (60 % of 300) would let go only below 153, under that crosstalk:
                             // the release level must clear 170, so the trigger is the lowest t
                             // with t - round(0.15 t) > 170: 201, hyst 30, a release margin of 1.
                             PinnedCase{"ReleaseLimitedByCrosstalk",
                                        [] {
                                            Flat p = flat(20, 400);
                                            p.touch[2] = 300;
                                            p.beside[2] = 170;
                                            return p;
                                        }(),
                                        201, 30, 2, 99, 1},
                             // A touch of 5 on channels resting at 0: the band 2.5-3.5 leaves 3,
                             // and 15 % of 3 rounds to 0, so the hysteresis is its least, 1.
                             // Untouched readings are 0, so the release level 2 clears them by 2.
                             PinnedCase{"LowTrigger", flat(0, 5), 3, 1, 2, 2, 2}),
                         ByName());

// Touches alone say nothing of how high the untouched deltas reach: no
// trigger is suggested from them.
TEST(Suggest, NothingWithoutUntouchedReadings) {
    Recording r = flat_recording(flat(20, 400));
    std::erase_if(r.samples, [](const Sample &x) { return x.touching == 0; });
    ASSERT_FALSE(r.samples.empty());
    const Suggestion s = suggest(r);
    EXPECT_FALSE(s.found);
    EXPECT_EQ(s.trigger, 0u);
    EXPECT_EQ(s.hysteresis, 0u);
    EXPECT_NE(s.why.find("no untouched readings in the recording"), std::string::npos) << s.why;
}

// Key 1 still held for 10 readings after its window: its touch going on,
// not channel 1's noise. Left out, the rest gives the numbers of a clean
// panel, and a note says why.
TEST(Suggest, ATouchPastItsWindowIsNamedNotTakenForNoise) {
    Recording r = flat_recording(flat(20, 400));
    size_t after = 0;
    while (r.samples[after].touching != 1) ++after;
    while (r.samples[after].touching == 1) ++after;
    for (size_t i = after; i < after + 10; ++i) r.samples[i].deltas[0] = 390;
    const Suggestion s = suggest(r);
    ASSERT_TRUE(s.found) << s.why;
    EXPECT_EQ(s.channels[0].verdict(), "pass");
    EXPECT_EQ(s.trigger, 240u);
    EXPECT_EQ(s.hysteresis, 36u);
    EXPECT_DOUBLE_EQ(s.release_margin, 183);
    ASSERT_FALSE(s.notes.empty());
    EXPECT_EQ(s.notes.front(),
              "key 1 was still held after its window: 10 readings after its release prompt are "
              "left out of the untouched ones");
    // A reading that high later in the rest, after the finger left, is noise all the same.
    r.samples[after + 20].deltas[0] = 390;
    EXPECT_FALSE(suggest(r).found);
}

TEST(NoiseOf, GivesMeanDeviationAndPeakToPeak) {
    const std::vector<double> v{10, 12, 8, 10};
    const Noise n = noise_of(v);
    EXPECT_DOUBLE_EQ(n.mean, 10);
    EXPECT_DOUBLE_EQ(n.sd, std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(n.peak_to_peak, 4);
    EXPECT_DOUBLE_EQ(n.max, 12);
    EXPECT_DOUBLE_EQ(noise_of({}).sd, 0);
    EXPECT_TRUE(std::isfinite(snr(400, 0)));
    EXPECT_DOUBLE_EQ(snr(100, 20), 5);
}

struct ParseCase : NamedCase {
    std::string csv;
    bool ok;
    std::string error;  // part of it
    size_t samples = 0;
    int touching_of_last = 0;
    unsigned timebase = 10;
    size_t keys = 0;  // decoded while recording
};

class ParseRecording : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseRecording, ReadsColumnsByName) {
    const ParseCase &c = GetParam();
    Recording r;
    std::string error;
    EXPECT_EQ(parse_recording(c.csv, r, error), c.ok) << error;
    if (!c.ok) {
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        return;
    }
    ASSERT_EQ(r.samples.size(), c.samples);
    EXPECT_EQ(r.samples.back().touching, c.touching_of_last);
    EXPECT_EQ(r.samples.back().deltas[7], 8);
    EXPECT_EQ(r.timebase, c.timebase);
    EXPECT_EQ(r.keys.size(), c.keys);
}

const std::string head = "delta1,delta2,delta3,delta4,delta5,delta6,delta7,delta8";
INSTANTIATE_TEST_SUITE_P(
    Files, ParseRecording,
    testing::Values(
        ParseCase{"Recorded",
                  "# a comment\nms,touching,timebase," + head +
                      "\n0,0,20,1,2,3,4,5,6,7,8\r\n20,3,20,1,2,3,4,5,6,7,8\n",
                  true, "", 2, 3, 20},
        ParseCase{
            "KeysDecodedWhileRecording",
            "ms,touching," + head + ",keys\n0,0,1,2,3,4,5,6,7,8,\n20,7,1,2,3,4,5,6,7,8,7 6 8\n",
            true, "", 2, 7, 10, 3},
        ParseCase{"KeyCodeZero", "ms," + head + ",keys\n0,1,2,3,4,5,6,7,8,0\n", false,
                  "line 2: keys are codes 1 to 255"},
        ParseCase{"MonitorCsvHasNoTouching",
                  "sample,ms,average1," + head + ",trigger\n1,0,500,1,2,3,4,5,6,7,8,100\n", true,
                  "", 1, 0, 10},
        ParseCase{"NoDeltaColumns", "ms,touching\n0,0\n", false, "line 1: the first line"},
        ParseCase{"NotANumber", "ms," + head + "\n0,1,2,x,4,5,6,7,8\n", false,
                  "line 2: delta3 is not a number"},
        ParseCase{"ShortLine", "ms," + head + "\n0,1,2\n", false, "line 2: delta3"},
        ParseCase{"TouchingOutOfRange", "ms,touching," + head + "\n0,9,1,2,3,4,5,6,7,8\n", false,
                  "touching is not a number from -1 to 8"},
        ParseCase{"Empty", "", false, "empty"}),
    ByName());

}  // namespace
