// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What monitor measures of each channel as the samples come: the noise of
// the delta while untouched over the last samples, each touch's peak, and
// the signal-to-noise ratio of the last touch.
#ifndef ZENTAK_TOOLS_ZENTAK_CHANNEL_STATS_H
#define ZENTAK_TOOLS_ZENTAK_CHANNEL_STATS_H

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "zentak/tuning.h"

namespace cli {

class ChannelStats {
  public:
    static constexpr int channels = zentak::tuning::channels;
    static constexpr size_t window = 50;  // untouched samples the noise is taken over

    // A touch starts when the delta passes the trigger and ends when it
    // falls below trigger - hysteresis; in between nothing counts as noise.
    void add(const uint16_t (&deltas)[channels], unsigned trigger, unsigned hysteresis);

    struct Figures {
        bool has_noise = false;  // an untouched sample was seen
        zentak::tuning::Noise noise;
        bool has_touch = false;  // a touch has ended, or is going on
        double peak = 0;         // its highest delta
        double signal = 0;       // peak above the untouched mean
        double snr = 0;
    };
    Figures figures(int channel) const;  // 0 to 7

  private:
    std::array<std::deque<double>, channels> rest_;
    std::array<bool, channels> touching_{};
    std::array<double, channels> peak_{};
    std::array<bool, channels> touched_{};
};

// v with that many decimal places, for tables and CSV cells.
std::string decimal(double v, int places = 1);

}  // namespace cli

#endif
