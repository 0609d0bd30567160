// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Keypad tuning as arithmetic: the noise and signal of each channel in a
// recording of deltas, and the trigger, hysteresis and debounce that keep
// touches and noise apart on every channel. Pure functions, no bus: the
// zentak command, the Python module and anyone's own program use the same.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentak::tuning {

constexpr int channels = 8;

// What a signal must be, in noise standard deviations, for a channel to pass.
constexpr double snr_pass = 5;
// The trigger as a part of the weakest touch's delta.
constexpr double trigger_low = 0.5, trigger_preferred = 0.6, trigger_high = 0.7;
// The hysteresis as a part of the trigger.
constexpr double hysteresis_part = 0.15;

// One reading of the eight deltas during a recording.
struct Sample {
    double ms = 0;  // since the recording began
    std::array<uint16_t, channels> deltas{};
    int touching = 0;  // 0: hands off; 1 to 8: that key was being touched; -1: settling, not used
};

// A key the module decoded while the recording was made (with the settings
// it had then).
struct RecordedKey {
    double ms = 0;
    uint8_t code = 0;
};

struct Recording {
    std::vector<Sample> samples;
    unsigned timebase = 10;  // the module's scan period in ms (its timebase setting)
    std::vector<RecordedKey> keys;
};

// Standard deviation and peak-to-peak of a run of values.
struct Noise {
    double mean = 0, sd = 0, peak_to_peak = 0, max = 0;
};
Noise noise_of(std::span<const double> values);

// Signal over noise; a channel that did not move at all counts as the
// noise of a whole count's rounding, so the ratio stays finite.
double snr(double signal, double noise_sd);

struct ChannelReport {
    int channel = 0;          // 1 to 8
    size_t rest_samples = 0;  // hands off
    Noise rest;            // the untouched delta (sd and peak-to-peak after the drift is taken out)
    double drift = 0;      // how far the untouched delta's one-second means wandered
    bool touched = false;  // its touch is in the recording
    double touch_level = 0;           // the delta while touched (median of the touch)
    double touch_low = 0;             // the lower end of it (one reading in ten lies below)
    double signal = 0;                // touch_level above the untouched mean
    double snr = 0;                   // signal / rest.sd
    double crosstalk = 0;             // the highest delta that touches of other keys give it
    std::vector<int> crosstalk_into;  // channels this key's touch lifts by a quarter of their touch
    double press_margin = 0;          // touch_low - trigger: how far its touch clears the trigger
    double release_margin = 0;        // (trigger - hysteresis) - its highest reading untouched
    std::vector<std::string>
        verdicts;                 // "pass", "weak", "noisy", "crosstalk into N", "not touched"
    std::string verdict() const;  // joined with ", "
};

struct Suggestion {
    bool found = false;  // one trigger serves every channel
    unsigned trigger = 0, hysteresis = 0, debounce = 0;
    int weakest = 0;                 // the channel with the weakest touch, 0 when none
    double weakest_level = 0;        // its touch's delta
    double press_margin = 0;         // the smallest of the channels'
    double release_margin = 0;       // the smallest of the channels'
    double false_keys_per_hour = 0;  // from the noise, with this debounce
    std::string why;                 // when not found: why not
    std::vector<std::string> notes;  // what else the numbers say
    std::vector<ChannelReport> channels;
};

Suggestion suggest(const Recording &recording);

// A recording as `zentak tune record` writes it, or a `zentak monitor
// --csv` file (no touching column: all of it hands off). Columns by name:
// ms, delta1 to delta8, and touching, timebase and keys (codes separated by
// blanks) where present.
bool parse_recording(std::string_view csv, Recording &recording, std::string &error);

}  // namespace zentak::tuning
