// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/channels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace emu {

namespace {

// How long a touch's delta takes to rise to its full height, and to fall.
constexpr Nanos touch_ramp = ms(20);
// The sensor's own rate: a new noise value each millisecond, whatever the
// scan rate, so that scans and readings see the same signal.
constexpr Nanos noise_step = ms(1);
// A drift goes up and comes back once a minute.
constexpr double drift_period = 60e9;

uint64_t mix(uint64_t x) {  // splitmix64's finaliser: any input to a well-spread word
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A uniform number in (0, 1) from a word.
double unit(uint64_t x) { return (static_cast<double>(x >> 11) + 0.5) / 9007199254740992.0; }

// How far into its rise or fall a touch is at that time, 0 to 1.
double height(const Touch &t, Nanos now) {
    if (now < t.at) return 0;
    const double rising = std::min(1.0, double(now - t.at) / touch_ramp);
    if (now < t.at + t.length) return rising;
    // From where it had got to when the finger left.
    const double reached = std::min(1.0, double(t.length) / touch_ramp);
    return std::max(0.0, reached - double(now - t.at - t.length) / touch_ramp);
}

uint16_t clamp16(double v) {
    return static_cast<uint16_t>(std::clamp(std::round(v), 0.0, 65535.0));
}

}  // namespace

Channels::Channels() { averages_.fill(500); }

void Channels::set_resting(const Readings &averages, const Readings &deltas) {
    averages_ = averages;
    deltas_ = deltas;
}

void Channels::set_model(int channel, const ChannelModel &model) { models_[channel - 1] = model; }

// Gaussian by Box-Muller from two words of the seed, channel and step.
double Channels::noise(int index, Nanos now) const {
    const double sigma = models_[index].noise;
    if (sigma <= 0) return 0;
    const uint64_t key = mix(
        seed_ ^ mix(static_cast<uint64_t>(index) << 56 ^ static_cast<uint64_t>(now / noise_step)));
    const double r = std::sqrt(-2 * std::log(unit(key))),
                 angle = 2 * std::numbers::pi * unit(mix(key));
    return sigma * r * std::cos(angle);
}

double Channels::drift(int index, Nanos now) const {
    const double amount = models_[index].drift;
    if (amount == 0) return 0;
    const double phase = 2 * std::numbers::pi * unit(mix(seed_ ^ (0xd1f7ULL + index)));
    return amount * (1 - std::cos(2 * std::numbers::pi * double(now) / drift_period + phase)) / 2;
}

std::array<double, Channels::count> Channels::touched(Nanos now) const {
    // One finger a key: touches of the same key that overlap (a key held
    // down in the live view, repeating) are one touch held, never stacked.
    std::array<double, count> finger{};
    for (const Touch &t : touches_) {
        const int i = t.channel - 1;
        finger[i] = std::max(finger[i], models_[i].strength * height(t, now));
    }
    std::array<double, count> sum{};
    for (int i = 0; i < count; ++i) {
        if (finger[i] == 0) continue;
        sum[i] += finger[i];
        for (const int n : {i - 1, i + 1})
            if (n >= 0 && n < count) sum[n] += finger[i] * models_[i].crosstalk;
    }
    return sum;
}

Channels::Readings Channels::deltas_at(Nanos now) const {
    const std::array<double, count> fingers = touched(now);
    Readings values{};
    for (int i = 0; i < count; ++i)
        values[i] = clamp16(deltas_[i] + fingers[i] + drift(i, now) + noise(i, now));
    return values;
}

// The average dips by an eighth of what the delta rises, as a real touch moves it.
Channels::Readings Channels::averages_at(Nanos now) const {
    const std::array<double, count> fingers = touched(now);
    Readings values{};
    for (int i = 0; i < count; ++i)
        values[i] = clamp16(averages_[i] - fingers[i] / 8 - drift(i, now));
    return values;
}

void Channels::scan_until(Nanos now, const DecodeSettings &s, std::vector<TimedKey> &keys) {
    const Nanos period = ms(std::max<int>(1, s.timebase));
    const int needed = std::max<int>(1, s.debounce);
    // With a hysteresis as large as the trigger nothing is ever below the release level.
    const int release = int(s.trigger) - int(s.hyst);
    for (; next_scan_ <= now; next_scan_ += period) {
        const Readings d = deltas_at(next_scan_);
        for (int i = 0; i < count; ++i) {
            Decoder &dec = decoders_[i];
            if (!scanned_) {
                dec.pressed = d[i] > s.trigger;
                continue;
            }
            const bool towards = dec.pressed ? int(d[i]) < release : d[i] > s.trigger;
            dec.run = towards ? dec.run + 1 : 0;
            if (dec.run < needed) continue;
            dec.run = 0;
            dec.pressed = !dec.pressed;
            if (dec.pressed) keys.push_back({static_cast<uint8_t>(i + 1), next_scan_});
        }
        scanned_ = true;
    }
}

}  // namespace emu
