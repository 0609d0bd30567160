// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/zentak/plot.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/zentak/cli.h"

namespace cli {

namespace {

constexpr double width = 900, left = 70, right = 20, top = 44, strip = 84, gap = 12;
constexpr int channels = zentak::tuning::channels;
// A picture 810 points wide shows no more: above this many samples each
// channel's line is drawn from the lowest and highest reading of each of
// half as many columns, so that every peak stays in it.
constexpr size_t most_points = 2000;
// Keys decoded within a dot's width of each other are one dot; touches
// closer than a point one shaded stretch.
constexpr double dot_width = 8, touch_gap = 1;

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Only what SVG text must not hold.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string plot_svg(std::span<const zentak::tuning::Sample> samples, std::span<const PlotKey> keys,
                     unsigned trigger, unsigned hysteresis, std::string_view title) {
    const double height = top + channels * (strip + gap) + 30;
    // Each strip on its own scale, so that a quiet channel's noise shows
    // beside a strong one's touch; the trigger stays on every strip.
    double end = 1;
    std::array<double, channels> peak{};
    peak.fill(std::max(1u, trigger));
    bool prompted = false;
    for (const auto &s : samples) {
        end = std::max(end, s.ms);
        for (int c = 0; c < channels; ++c) peak[c] = std::max(peak[c], double(s.deltas[c]));
        prompted = prompted || s.touching > 0;
    }
    for (double &p : peak) p *= 1.1;
    const double plot_width = width - left - right;
    const auto x = [&](double ms) { return left + ms / end * plot_width; };
    const auto y = [&](int c, double v) {
        return top + c * (strip + gap) + strip * (1 - v / peak[c]);
    };
    const double release = hysteresis < trigger ? double(trigger - hysteresis) : 0;

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) +
                      "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " +
                      number(height) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + number(left) +
           "\" y=\"20\" font-family=\"sans-serif\" font-size=\"14\">" + escaped(title) +
           "</text>\n";
    svg += "<text x=\"" + number(left) +
           "\" y=\"36\" font-family=\"sans-serif\" font-size=\"11\" fill=\"#555555\">delta, each "
           "strip from 0 to its own top; red: trigger " +
           std::to_string(trigger) + ", orange: release " + number(release) +
           (prompted ? "; shaded: the key asked for; dots: keys the module decoded while "
                       "recording (with its settings then)"
                     : "; shaded: above the trigger; dots: keys decoded") +
           "</text>\n";
    for (int c = 0; c < channels; ++c) {
        const double y0 = top + c * (strip + gap);
        svg += "<g class=\"channel\" id=\"channel" + std::to_string(c + 1) + "\">\n";
        svg += "<rect x=\"" + number(left) + "\" y=\"" + number(y0) + "\" width=\"" +
               number(plot_width) + "\" height=\"" + number(strip) +
               "\" fill=\"#f4f4f4\" stroke=\"#cccccc\"/>\n";
        // The touches: as prompted in a recording, above the trigger otherwise.
        double from = -1, to = -1;
        const auto shade = [&] {
            svg += "<rect class=\"touch\" x=\"" + number(x(from)) + "\" y=\"" + number(y0) +
                   "\" width=\"" + number(std::max(1.0, x(to) - x(from))) + "\" height=\"" +
                   number(strip) + "\" fill=\"#cfe3f7\"/>\n";
        };
        for (size_t i = 0; i <= samples.size(); ++i) {
            const bool on = i < samples.size() && (prompted ? samples[i].touching == c + 1
                                                            : samples[i].deltas[c] > trigger);
            if (on && from >= 0 && to >= 0 && x(samples[i].ms) - x(to) < touch_gap) to = -1;
            if (on && from >= 0 && to >= 0) {
                shade();
                from = to = -1;
            }
            if (on && from < 0) from = samples[i].ms;
            if (!on && from >= 0 && to < 0) to = samples[i - 1].ms;
        }
        if (from >= 0) shade();
        svg +=
            "<polyline class=\"delta\" fill=\"none\" stroke=\"#1f4e9a\" stroke-width=\"1\" "
            "points=\"";
        const auto point = [&](const zentak::tuning::Sample &s) {
            svg += number(x(s.ms)) + "," + number(y(c, s.deltas[c])) + " ";
        };
        if (samples.size() <= most_points) {
            for (const auto &s : samples) point(s);
        } else {
            const size_t columns = most_points / 2;
            for (size_t column = 0, i = 0; column < columns; ++column) {
                const size_t end_of_column = samples.size() * (column + 1) / columns;
                if (i >= end_of_column) continue;
                size_t low = i, high = i;
                for (; i < end_of_column; ++i) {
                    if (samples[i].deltas[c] < samples[low].deltas[c]) low = i;
                    if (samples[i].deltas[c] > samples[high].deltas[c]) high = i;
                }
                point(samples[std::min(low, high)]);
                if (low != high) point(samples[std::max(low, high)]);
            }
        }
        svg += "\"/>\n";
        svg += "<line class=\"trigger\" x1=\"" + number(left) + "\" x2=\"" +
               number(left + plot_width) + "\" y1=\"" + number(y(c, trigger)) + "\" y2=\"" +
               number(y(c, trigger)) + "\" stroke=\"#cc0000\" stroke-dasharray=\"6,3\"/>\n";
        svg += "<line class=\"release\" x1=\"" + number(left) + "\" x2=\"" +
               number(left + plot_width) + "\" y1=\"" + number(y(c, release)) + "\" y2=\"" +
               number(y(c, release)) + "\" stroke=\"#ee8800\" stroke-dasharray=\"2,3\"/>\n";
        std::vector<bool> dotted(static_cast<size_t>(plot_width / dot_width) + 1);
        for (const PlotKey &k : keys) {
            if (k.code != c + 1) continue;
            const auto place = static_cast<size_t>(
                std::clamp((x(k.ms) - left) / dot_width, 0.0, double(dotted.size() - 1)));
            if (dotted[place]) continue;
            dotted[place] = true;
            svg += "<circle class=\"key\" cx=\"" + number(x(k.ms)) + "\" cy=\"" + number(y0 + 6) +
                   "\" r=\"4\" fill=\"#008800\"/>\n";
        }
        svg += "<text x=\"8\" y=\"" + number(y0 + strip / 2 + 4) +
               "\" font-family=\"sans-serif\" font-size=\"12\">channel " + std::to_string(c + 1) +
               "</text>\n";
        svg += "<text class=\"top\" x=\"8\" y=\"" + number(y0 + 12) +
               "\" font-family=\"sans-serif\" font-size=\"10\" fill=\"#555555\">top " +
               number(peak[c]) + "</text>\n</g>\n";
    }
    svg += "<text x=\"" + number(left) + "\" y=\"" + number(height - 10) +
           "\" font-family=\"sans-serif\" font-size=\"11\" fill=\"#555555\">0 to " +
           number(end / 1000) + " s</text>\n</svg>\n";
    return svg;
}

void write_file_or_die(const char *path, const std::string &text, const char *what) {
    std::FILE *file = std::fopen(path, "w");
    bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file) written = std::fclose(file) == 0 && written;
    if (!written) {
        const int error = errno;
        fail(exit_output, "cannot write the %s %s: %s; check the path and the free space", what,
             path, std::strerror(error));
    }
}

}  // namespace cli
