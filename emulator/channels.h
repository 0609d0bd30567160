// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The eight sensing channels as a real panel gives them: each channel's
// resting readings, its noise, a slow drift, how strongly a finger moves it
// and how much of that leaks into its neighbours; and the keys the module
// decodes from them with its keypad settings.
//
// Everything is a function of the seed and the time, so that a run can be
// repeated reading for reading, however often a program reads.
#ifndef ZENTAK_EMULATOR_CHANNELS_H
#define ZENTAK_EMULATOR_CHANNELS_H

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/pauses.h"

namespace emu {

struct TimedKey {
    uint8_t code = 0;
    Nanos at = 0;  // when the key is decoded, counted from the start of the run
};

// A finger on a sensing channel: channel N (1 to 8, as the keys are
// numbered) is element N-1 of the reading blocks.
struct Touch {
    int channel = 1;
    Nanos at = 0;  // from the start of the run
    Nanos length = 0;
};

// How one channel behaves. The defaults are a quiet channel: no noise, no
// drift, a firm touch of 400 and nothing leaking out.
struct ChannelModel {
    double noise = 0;         // standard deviation of the delta, in counts
    double drift = 0;         // how far the resting delta wanders up over a minute, and back
    uint16_t strength = 400;  // a touch's delta at its full height
    double crosstalk = 0;     // the part of a touch's delta seen by each neighbour, 0 to 1
};

// The keypad settings the decoding uses, as the settings memory holds them.
struct DecodeSettings {
    uint16_t trigger = 100;
    uint8_t hyst = 10;
    uint8_t debounce = 3;  // scans in a row above the trigger to press, below the release to let go
    uint8_t timebase = 10;  // milliseconds from one scan to the next
};

class Channels {
  public:
    static constexpr int count = 8;
    using Readings = std::array<uint16_t, count>;

    Channels();

    void set_resting(const Readings &averages, const Readings &deltas);
    const Readings &resting_averages() const { return averages_; }
    const Readings &resting_deltas() const { return deltas_; }
    void set_model(int channel, const ChannelModel &model);  // channel 1 to 8
    const ChannelModel &model(int channel) const { return models_[channel - 1]; }
    void set_seed(uint64_t seed) { seed_ = seed; }
    void touch(const Touch &t) { touches_.push_back(t); }

    // The readings as the module would give them at that time.
    Readings averages_at(Nanos now) const;
    Readings deltas_at(Nanos now) const;

    // Runs the module's scans up to now: a channel is pressed once its delta
    // has been above the trigger for debounce scans in a row, which decodes
    // its key, and let go once it has been below trigger - hyst for as many.
    // A channel already above the trigger at the first scan counts as held
    // (a finger resting on it at power-on) and gives no key until let go.
    // Appends each key decoded, with its scan's time.
    void scan_until(Nanos now, const DecodeSettings &settings, std::vector<TimedKey> &keys);

  private:
    // The touches' combined delta on each channel at that time, crosstalk included.
    std::array<double, count> touched(Nanos now) const;
    double noise(int index, Nanos now) const;
    double drift(int index, Nanos now) const;

    Readings averages_, deltas_{};
    std::array<ChannelModel, count> models_{};
    uint64_t seed_ = 1;
    std::vector<Touch> touches_;
    struct Decoder {
        bool pressed = false;
        int run = 0;  // scans in a row towards the change
    };
    std::array<Decoder, count> decoders_{};
    Nanos next_scan_ = 0;
    bool scanned_ = false;
};

}  // namespace emu

#endif
