// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/zentak/channel_stats.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace cli {

void ChannelStats::add(const uint16_t (&deltas)[channels], unsigned trigger, unsigned hysteresis) {
    const double release = hysteresis < trigger ? double(trigger - hysteresis) : 0;
    for (int c = 0; c < channels; ++c) {
        const double d = deltas[c];
        if (!touching_[c] && d > trigger) {
            touching_[c] = touched_[c] = true;
            peak_[c] = d;
        } else if (touching_[c] && d < release) {
            touching_[c] = false;
        }
        if (touching_[c]) {
            peak_[c] = std::max(peak_[c], d);
        } else if (d <= release || release == 0) {
            rest_[c].push_back(d);
            if (rest_[c].size() > window) rest_[c].pop_front();
        }
    }
}

ChannelStats::Figures ChannelStats::figures(int c) const {
    Figures f;
    const std::vector<double> values(rest_[c].begin(), rest_[c].end());
    f.has_noise = !values.empty();
    f.noise = zentak::tuning::noise_of(values);
    f.has_touch = touched_[c];
    if (f.has_touch) {
        f.peak = peak_[c];
        f.signal = peak_[c] - f.noise.mean;
        f.snr = zentak::tuning::snr(f.signal, f.noise.sd);
    }
    return f;
}

std::string decimal(double v, int places) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    return text;
}

}  // namespace cli
