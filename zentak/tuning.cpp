// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

#include "zentak/tuning.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace zentak::tuning {

namespace {

// A channel that never moves still has the rounding of its whole counts.
constexpr double noise_floor = 0.29;  // 1/sqrt(12)
// How far above its untouched mean noise may be expected to reach.
constexpr double noise_reach = 5;
// A touch that lifts a neighbour by this part of the neighbour's own touch
// is crosstalk worth naming.
constexpr double crosstalk_part = 0.25;
// A touch below this part of the typical one is a weak key; noise this many
// times the typical and more than a few counts is a noisy channel.
constexpr double weak_part = 0.7, noisy_times = 3, noisy_counts = 3;
// A false key an hour from the noise is too many; 1 in 100 hours is fine.
constexpr double false_keys_allowed = 0.01;
// The shortest tap a debounce must still let through.
constexpr double shortest_tap_ms = 60;

// Takes its vector by value because it sorts it, so the caller's order is kept. The rank p * (n -
// 1) is interpolated between its two neighbours: for 10, 20, 30, 40 and p = 0.9 the rank is 2.7,
// which gives 30 * 0.3 + 40 * 0.7 = 37. An empty list gives 0, and p must lie in 0 to 1.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = p * double(v.size() - 1);
    const size_t below = static_cast<size_t>(at);
    const double part = at - double(below);
    return below + 1 < v.size() ? v[below] * (1 - part) + v[below + 1] * part : v[below];
}

double median(const std::vector<double> &v) { return percentile(v, 0.5); }

// The hysteresis that goes with a trigger.
unsigned hysteresis_for(unsigned trigger) {
    // The lower bound of 1 keeps the release level below the trigger even where the rounded part
    // would be 0.
    return std::clamp<unsigned>(static_cast<unsigned>(std::lround(trigger * hysteresis_part)), 1,
                                255);
}

std::string joined(const std::vector<std::string> &parts) {
    std::string out;
    for (const std::string &p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

// The untouched readings of one channel: noise after the drift is taken out
// (each reading less the mean of its second), and the drift as the spread
// of those means.
void measure_rest(const Recording &r, int c, ChannelReport &out) {
    std::vector<double> values;
    std::map<long, std::pair<double, int>> seconds;
    for (const Sample &s : r.samples) {
        // A row marked -1 is skipped here and matches no channel in touch_samples() either, so it
        // counts neither as rest nor as touch.
        if (s.touching != 0) continue;
        values.push_back(s.deltas[c]);
        auto &[sum, n] = seconds[static_cast<long>(std::floor(s.ms / 1000))];
        sum += s.deltas[c];
        ++n;
    }
    // Set before the early return: a count of 0 tells suggest() that this channel's rest values
    // were not measured.
    out.rest_samples = values.size();
    if (values.empty()) return;
    const Noise raw = noise_of(values);
    std::vector<double> residuals;
    std::vector<double> means;
    // A second with fewer than 3 readings has too uncertain a mean to count as drift; its readings
    // are compared with the overall mean below instead.
    for (const auto &[second, sum_n] : seconds)
        if (sum_n.second >= 3) means.push_back(sum_n.first / sum_n.second);
    for (const Sample &s : r.samples) {
        if (s.touching != 0) continue;
        const auto &[sum, n] = seconds[static_cast<long>(std::floor(s.ms / 1000))];
        residuals.push_back(n >= 3 ? s.deltas[c] - sum / n : s.deltas[c] - raw.mean);
    }
    const Noise fast = noise_of(residuals);
    // A delta cannot go below 0, which cuts a quiet channel's noise short
    // from below; the upper side still shows it whole.
    const double upper = percentile(residuals, 0.8413) - percentile(residuals, 0.5);
    // For normally distributed noise the 84.13 % point lies one standard deviation above the
    // median, so upper can stand in for sd. Mean and max come from the raw readings because they
    // are compared with trigger levels; sd and peak to peak come from the residuals, so that slow
    // drift does not count as noise.
    out.rest = {raw.mean, std::max(fast.sd, upper), fast.peak_to_peak, raw.max};
    // One mean has no spread, so two are needed. Means of 2.0, 2.5 and 4.0 give a drift of 2.0.
    if (means.size() >= 2)
        out.drift = *std::max_element(means.begin(), means.end()) -
                    *std::min_element(means.begin(), means.end());
}

// The readings of key k's touch that count: above half way from the
// untouched mean to the peak, so that the finger's arrival and leaving do
// not.
std::vector<size_t> touch_samples(const Recording &r, int c, const ChannelReport &rep) {
    // Deltas are unsigned, so -1 can only mean that no row was marked as a touch of this channel.
    // c counts from 0, touching from 1.
    double peak = -1;
    for (const Sample &s : r.samples)
        if (s.touching == c + 1) peak = std::max(peak, double(s.deltas[c]));
    std::vector<size_t> held;
    const double noise = std::max(rep.rest.sd, noise_floor);
    // A touch must stand out of the noise at all to be one.
    if (peak < 0 || peak - rep.rest.mean < std::max(3 * noise, 5.0)) return held;
    // With a rest mean of 4 and a peak of 104, half is 54 and only readings above 54 are kept. The
    // peak itself passes, so the result is empty only when the test above found no touch.
    const double half = rep.rest.mean + (peak - rep.rest.mean) / 2;
    for (size_t i = 0; i < r.samples.size(); ++i)
        if (r.samples[i].touching == c + 1 && r.samples[i].deltas[c] > half) held.push_back(i);
    return held;
}

// The chance that normal noise lies more than z standard deviations above its mean: 0.5 for z = 0,
// about 0.00135 for z = 3.
double gaussian_tail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

}  // namespace

Noise noise_of(std::span<const double> values) {
    Noise n;
    if (values.empty()) return n;
    double sum = 0, low = values[0], high = values[0];
    for (const double v : values) {
        sum += v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    n.mean = sum / double(values.size());
    double square = 0;
    for (const double v : values) square += (v - n.mean) * (v - n.mean);
    // Divides by n, not n - 1, so a single value gives 0 instead of a division by zero.
    n.sd = std::sqrt(square / double(values.size()));
    n.peak_to_peak = high - low;
    n.max = high;
    return n;
}

// The floor keeps a channel with no measured noise from dividing by zero: a signal of 29 with sd 0
// gives 100.
double snr(double signal, double noise_sd) { return signal / std::max(noise_sd, noise_floor); }

std::string ChannelReport::verdict() const { return joined(verdicts); }

namespace {

// A finger still on its key when the next prompt came: from the end of a
// key's window, the readings that stay above half way from its channel's
// untouched level to its touch are that touch going on, not noise. Marks
// them unused (-1) in a copy, and says so in a note each.
std::optional<Recording> touches_run_over(const Recording &r, std::vector<std::string> &notes) {
    std::optional<Recording> copy;
    for (int c = 0; c < channels; ++c) {
        std::vector<double> rest, touch;
        for (const Sample &s : r.samples) {
            if (s.touching == 0) rest.push_back(s.deltas[c]);
            if (s.touching == c + 1) touch.push_back(s.deltas[c]);
        }
        if (rest.empty() || touch.empty()) continue;
        const double rest_level = median(rest), touch_level = median(touch);
        if (touch_level - rest_level < 5) continue;
        const double half = (rest_level + touch_level) / 2;
        size_t over = 0;
        for (size_t i = 1; i < r.samples.size(); ++i) {
            if (r.samples[i - 1].touching != c + 1 || r.samples[i].touching > 0) continue;
            for (size_t j = i; j < r.samples.size() && r.samples[j].touching <= 0 &&
                               r.samples[j].deltas[c] > half;
                 ++j) {
                if (r.samples[j].touching != 0) continue;
                if (!copy) copy = r;
                copy->samples[j].touching = -1;
                ++over;
            }
        }
        if (over)
            notes.push_back("key " + std::to_string(c + 1) +
                            " was still held after its window: " + std::to_string(over) +
                            " readings after its release prompt are left out of the untouched "
                            "ones");
    }
    return copy;
}

}  // namespace

namespace {

// What the channels have in common, to judge each against the others.
struct Typical {
    double signal = 0, sd = 0;
};

// Each channel's untouched readings and its touch; the readings of each
// key's touch, for the crosstalk.
std::array<std::vector<size_t>, channels> measure_channels(const Recording &r, Suggestion &out) {
    out.channels.resize(channels);
    std::array<std::vector<size_t>, channels> held;
    for (int c = 0; c < channels; ++c) {
        ChannelReport &rep = out.channels[c];
        rep.channel = c + 1;
        measure_rest(r, c, rep);
        held[c] = touch_samples(r, c, rep);
        rep.touched = !held[c].empty();
        if (!rep.touched) continue;
        std::vector<double> levels;
        for (const size_t i : held[c]) levels.push_back(r.samples[i].deltas[c]);
        rep.touch_level = median(levels);
        rep.touch_low = percentile(levels, 0.1);
        rep.signal = rep.touch_level - rep.rest.mean;
        rep.snr = snr(rep.signal, rep.rest.sd);
    }
    return held;
}

Typical typical_of(const Suggestion &out) {
    std::vector<double> signals, sds;
    for (const ChannelReport &rep : out.channels) {
        if (rep.touched) signals.push_back(rep.signal);
        if (rep.rest_samples) sds.push_back(std::max(rep.rest.sd, noise_floor));
    }
    return {median(signals), median(sds)};
}

// The key with the weakest touch into out; its signal.
double find_weakest(Suggestion &out) {
    double weakest_signal = 0;
    for (const ChannelReport &rep : out.channels) {
        if (!rep.touched) continue;
        if (out.weakest == 0 || rep.touch_level < out.weakest_level) {
            out.weakest = rep.channel;
            out.weakest_level = rep.touch_level;
            weakest_signal = rep.signal;
        }
    }
    return weakest_signal;
}

// What each key's touch does to the other channels.
void measure_crosstalk(const Recording &r, const std::array<std::vector<size_t>, channels> &held,
                       double weakest_signal, Suggestion &out) {
    for (int k = 0; k < channels; ++k) {
        for (int c = 0; c < channels; ++c) {
            if (c == k || held[k].empty()) continue;
            std::vector<double> seen;
            for (const size_t i : held[k]) seen.push_back(r.samples[i].deltas[c]);
            ChannelReport &victim = out.channels[c];
            victim.crosstalk = std::max(victim.crosstalk, percentile(seen, 0.9));
            // The typical lift, so that a noisy neighbour's noise is not taken for it.
            const double own = victim.touched ? victim.signal : weakest_signal;
            if (median(seen) - victim.rest.mean >= crosstalk_part * own && own > 0)
                out.channels[k].crosstalk_into.push_back(c + 1);
        }
    }
}

// Verdicts that do not depend on the trigger.
void judge_channels(const Typical &typical, Suggestion &out) {
    for (ChannelReport &rep : out.channels) {
        if (!rep.touched) {
            rep.verdicts.push_back("not touched");
        } else if (rep.snr < snr_pass) {
            rep.verdicts.push_back(std::max(rep.rest.sd, noise_floor) > 2 * typical.sd ? "noisy"
                                                                                       : "weak");
        } else {
            // Passing, but apart from the others: worth a look at its pad or wiring.
            if (rep.signal < weak_part * typical.signal) rep.verdicts.push_back("weak");
            if (rep.rest.sd > noisy_times * typical.sd && rep.rest.sd > noisy_counts)
                rep.verdicts.push_back("noisy");
        }
        for (const int n : rep.crosstalk_into)
            rep.verdicts.push_back("crosstalk into " + std::to_string(n));
    }
}

// Why nothing can be suggested from the recording, said in out; false
// when something can.
bool nothing_to_suggest(const Recording &r, Suggestion &out) {
    if (out.weakest == 0) {
        out.why = r.samples.empty() ? "the recording is empty"
                                    : "no touch in the recording: each key must be touched while "
                                      "it is recorded";
        for (ChannelReport &rep : out.channels)
            if (rep.verdicts.empty()) rep.verdicts.push_back("not touched");
        return true;
    }
    // Without hands-off readings nothing says how high the untouched
    // deltas go, so no release level can be said to clear them.
    if (std::none_of(out.channels.begin(), out.channels.end(),
                     [](const ChannelReport &rep) { return rep.rest_samples != 0; })) {
        out.why =
            "no untouched readings in the recording: the hands must be off the keys for a "
            "while (zentak tune record begins so) for the noise to be measured";
        for (ChannelReport &rep : out.channels)
            if (rep.verdicts.empty()) rep.verdicts.push_back("pass");
        return true;
    }
    return false;
}

// Where the release level and the trigger must lie: the release level
// above everything untouched (the noise's reach, as far again as the drift
// went, and any crosstalk), the trigger below the low end of every touch.
struct Bounds {
    double floor_level = 0;
    int floor_channel = 0;
    std::string floor_cause;
    double ceiling_level = 1e9;
    int ceiling_channel = 0;
};

Bounds bounds_of(const Suggestion &out) {
    Bounds b;
    for (const ChannelReport &rep : out.channels) {
        const double noise =
            std::max(rep.rest.max,
                     rep.rest.mean + noise_reach * std::max(rep.rest.sd, noise_floor)) +
            rep.drift;
        const double reach = std::max(noise, rep.crosstalk);
        if (rep.rest_samples && reach > b.floor_level) {
            b.floor_level = reach;
            b.floor_channel = rep.channel;
            b.floor_cause = rep.crosstalk > noise     ? "crosstalk"
                            : rep.drift > rep.rest.sd ? "noise and drift"
                                                      : "noise";
        }
        if (rep.touched && rep.touch_low < b.ceiling_level) {
            b.ceiling_level = rep.touch_low;
            b.ceiling_channel = rep.channel;
        }
    }
    return b;
}

// The trigger nearest the preferred share of the weakest touch that fits
// the bounds, within 50-70 % of it if any does; why none does, else.
void choose_trigger(const Bounds &b, Suggestion &out) {
    const auto fits = [&](unsigned t) {
        const double release = double(t) - hysteresis_for(t);
        return double(t) < b.ceiling_level && release > b.floor_level && t <= 65535;
    };
    const double preferred = trigger_preferred * out.weakest_level;
    // The fitting trigger nearest the preferred one, between lo and hi.
    const auto nearest = [&](unsigned lo, unsigned hi) {
        std::optional<unsigned> found;
        for (unsigned t = std::max(1u, lo); t <= hi; ++t)
            if (fits(t) && (!found || std::abs(t - preferred) < std::abs(*found - preferred)))
                found = t;
        return found;
    };
    std::optional<unsigned> best =
        nearest(static_cast<unsigned>(std::ceil(trigger_low * out.weakest_level)),
                static_cast<unsigned>(std::floor(trigger_high * out.weakest_level)));
    const bool in_band = best.has_value();
    if (!in_band)
        best = nearest(static_cast<unsigned>(std::max(0.0, std::floor(b.floor_level))),
                       static_cast<unsigned>(std::max(0.0, std::ceil(b.ceiling_level))));
    if (!in_band && best)
        out.notes.push_back("the trigger is " +
                            std::to_string(std::lround(100.0 * *best / out.weakest_level)) +
                            " % of the weakest touch, outside 50-70 %: the margins are thin");
    out.found = best.has_value();
    out.trigger = best.value_or(static_cast<unsigned>(std::lround(preferred)));
    out.hysteresis = hysteresis_for(out.trigger);
    if (!out.found) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "no single trigger serves all channels: channel %d's untouched delta "
                      "reaches %.0f (%s), but channel %d's touch comes down to %.0f; a trigger "
                      "and its release level must both lie between",
                      b.floor_channel, b.floor_level, b.floor_cause.c_str(), b.ceiling_channel,
                      b.ceiling_level);
        out.why = text;
    }
}

// Debounce: the fewest scans in a row that keep the noise's false keys
// rare, but no more than a short tap lasts.
void choose_debounce(const Recording &r, Suggestion &out) {
    const double scans_per_hour = 3.6e6 / std::max(1u, r.timebase);
    const unsigned longest =
        std::max(2u, static_cast<unsigned>(shortest_tap_ms / std::max(1u, r.timebase)));
    out.debounce = 2;
    const auto false_rate = [&](unsigned n) {
        double rate = 0;
        for (const ChannelReport &rep : out.channels) {
            if (!rep.rest_samples) continue;
            const double z =
                (out.trigger - rep.rest.mean - rep.drift) / std::max(rep.rest.sd, noise_floor);
            rate += std::pow(gaussian_tail(z), n) * scans_per_hour;
        }
        return rate;
    };
    while (false_rate(out.debounce) > false_keys_allowed && out.debounce < longest) ++out.debounce;
    out.false_keys_per_hour = false_rate(out.debounce);
    if (out.false_keys_per_hour > false_keys_allowed)
        out.notes.push_back("even a debounce of " + std::to_string(out.debounce) +
                            " scans leaves noise that can pass the trigger: expect false keys");
}

// The margins left on both sides of the chosen settings, the verdicts of
// the channels that passed, and a note on the channels not touched.
void finish(Suggestion &out) {
    const double release = double(out.trigger) - out.hysteresis;
    out.press_margin = 1e9;
    out.release_margin = 1e9;
    for (ChannelReport &rep : out.channels) {
        if (rep.touched) {
            rep.press_margin = rep.touch_low - out.trigger;
            out.press_margin = std::min(out.press_margin, rep.press_margin);
        }
        if (rep.rest_samples) {
            rep.release_margin = release - std::max({rep.rest.max + rep.drift, rep.crosstalk});
            out.release_margin = std::min(out.release_margin, rep.release_margin);
        }
        if (rep.verdicts.empty()) rep.verdicts.push_back("pass");
    }
    std::string untouched;
    for (const ChannelReport &rep : out.channels)
        if (!rep.touched)
            untouched += (untouched.empty() ? "" : ", ") + std::to_string(rep.channel);
    if (!untouched.empty())
        out.notes.push_back("channels " + untouched +
                            " were not touched: the suggestion keeps their noise out, but "
                            "cannot say their touches will pass");
}

}  // namespace

Suggestion suggest(const Recording &recording) {
    Suggestion out;
    const std::optional<Recording> mended = touches_run_over(recording, out.notes);
    const Recording &r = mended ? *mended : recording;
    const std::array<std::vector<size_t>, channels> held = measure_channels(r, out);
    const Typical typical = typical_of(out);
    const double weakest_signal = find_weakest(out);
    measure_crosstalk(r, held, weakest_signal, out);
    judge_channels(typical, out);
    if (nothing_to_suggest(r, out)) return out;
    choose_trigger(bounds_of(out), out);
    choose_debounce(r, out);
    finish(out);
    return out;
}

namespace {

// The views point into line, so the text must outlive them. Empty fields are kept, so columns stay
// in place: "a,,b" gives three. Quotes have no special meaning.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

// The whole text must be the number once blanks and a carriage return are trimmed, since
// from_chars() stops quietly at the first character it cannot use: "12x" and an empty field both
// fail.
bool number(std::string_view text, double &value) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// On failure error names the line, and recording may already hold the rows before it, so it is of
// use only after true.
bool parse_recording(std::string_view csv, Recording &recording, std::string &error) {
    recording = {};
    std::optional<std::vector<std::string_view>> header;
    // -1 means that the column is absent. Only ms and the deltas are required; without the others
    // the recording keeps its defaults.
    int ms = -1, touching = -1, timebase = -1, keys = -1;
    std::array<int, channels> delta{};
    delta.fill(-1);
    size_t line_number = 0;
    while (!csv.empty()) {
        const size_t end = csv.find('\n');
        std::string_view line = csv.substr(0, end);
        csv = end == std::string_view::npos ? std::string_view{} : csv.substr(end + 1);
        // Counted before blank and # lines are skipped, so that messages give the line's true
        // place in the text.
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> f = fields(line);
        if (!header) {
            header = f;
            for (size_t i = 0; i < f.size(); ++i) {
                if (f[i] == "ms") ms = static_cast<int>(i);
                if (f[i] == "touching") touching = static_cast<int>(i);
                if (f[i] == "timebase") timebase = static_cast<int>(i);
                if (f[i] == "keys") keys = static_cast<int>(i);
                for (int c = 0; c < channels; ++c)
                    if (f[i] == "delta" + std::to_string(c + 1)) delta[c] = static_cast<int>(i);
            }
            // Any delta column still at -1 was not named. The order of columns is free, and extra
            // ones are ignored.
            if (ms < 0 || std::find(delta.begin(), delta.end(), -1) != delta.end()) {
                error = "line " + std::to_string(line_number) +
                        ": the first line must name the columns ms and delta1 to delta8";
                return false;
            }
            continue;
        }
        Sample s;
        double value = 0;
        // Leaves the number in value for the caller. A row too short for the column gets the same
        // error as a bad number, and NaN fails the range test because its comparisons are false.
        const auto take = [&](int column, double low, double high, const char *what) {
            if (column < static_cast<int>(f.size()) && number(f[column], value) && value >= low &&
                value <= high)
                return true;
            error = "line " + std::to_string(line_number) + ": " + what + " is not a number from " +
                    std::to_string(static_cast<long>(low)) + " to " +
                    std::to_string(static_cast<long>(high));
            return false;
        };
        if (!take(ms, 0, 1e12, "ms")) return false;
        s.ms = value;
        for (int c = 0; c < channels; ++c) {
            if (!take(delta[c], 0, 65535, ("delta" + std::to_string(c + 1)).c_str())) return false;
            // Cuts off any fraction: 12.7 is stored as 12.
            s.deltas[c] = static_cast<uint16_t>(value);
        }
        if (touching >= 0) {
            if (!take(touching, -1, channels, "touching")) return false;
            s.touching = static_cast<int>(value);
        }
        // Read from the first data row only, while samples is still empty; later rows are not
        // checked for it.
        if (timebase >= 0 && recording.samples.empty()) {
            if (!take(timebase, 0, 255, "timebase")) return false;
            recording.timebase = static_cast<unsigned>(value);
        }
        // Unlike the other columns, a row may end before this one; it then has no keys.
        if (keys >= 0 && keys < static_cast<int>(f.size())) {
            std::string_view codes = f[keys];
            while (!codes.empty()) {
                const size_t blank = codes.find(' ');
                // Exactly one blank separates codes: "30 48" gives two keys and "30 " one, but two
                // blanks in a row leave an empty code, which is an error.
                if (!number(codes.substr(0, blank), value) || value < 1 || value > 255) {
                    error = "line " + std::to_string(line_number) +
                            ": keys are codes 1 to 255 separated by blanks";
                    return false;
                }
                recording.keys.push_back({s.ms, static_cast<uint8_t>(value)});
                codes =
                    blank == std::string_view::npos ? std::string_view{} : codes.substr(blank + 1);
            }
        }
        // Added only once the whole row has been read, so a bad row leaves no half-filled sample.
        recording.samples.push_back(s);
    }
    // Reached with nothing but blank and # lines. A header with no rows below it is accepted, and
    // suggest() then reports the recording as empty.
    if (!header) {
        error = "the recording is empty";
        return false;
    }
    return true;
}

}  // namespace zentak::tuning
