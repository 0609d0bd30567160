// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/zentak/plot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/zentak/cli.h"

namespace cli {

namespace {

constexpr double width = 900, left = 70, right = 20, top = 44, strip = 84, gap = 12;
constexpr int channels = zentak::tuning::channels;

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
    double end = 1, peak = std::max(1u, trigger);
    bool prompted = false;
    for (const auto &s : samples) {
        end = std::max(end, s.ms);
        for (const uint16_t d : s.deltas) peak = std::max(peak, double(d));
        prompted = prompted || s.touching > 0;
    }
    peak *= 1.1;
    const double plot_width = width - left - right;
    const auto x = [&](double ms) { return left + ms / end * plot_width; };
    const auto y = [&](int c, double v) {
        return top + c * (strip + gap) + strip * (1 - v / peak);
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
           "\" y=\"36\" font-family=\"sans-serif\" font-size=\"11\" fill=\"#555555\">delta, 0 to " +
           number(peak) + "; red: trigger " + std::to_string(trigger) + ", orange: release " +
           number(release) + "; shaded: touched; dots: keys decoded</text>\n";
    for (int c = 0; c < channels; ++c) {
        const double y0 = top + c * (strip + gap);
        svg += "<g class=\"channel\" id=\"channel" + std::to_string(c + 1) + "\">\n";
        svg += "<rect x=\"" + number(left) + "\" y=\"" + number(y0) + "\" width=\"" +
               number(plot_width) + "\" height=\"" + number(strip) +
               "\" fill=\"#f4f4f4\" stroke=\"#cccccc\"/>\n";
        // The touches: as prompted in a recording, above the trigger otherwise.
        double from = -1;
        for (size_t i = 0; i <= samples.size(); ++i) {
            const bool on = i < samples.size() && (prompted ? samples[i].touching == c + 1
                                                            : samples[i].deltas[c] > trigger);
            if (on && from < 0) from = samples[i].ms;
            if (!on && from >= 0) {
                const double to = samples[i - 1].ms;
                svg += "<rect class=\"touch\" x=\"" + number(x(from)) + "\" y=\"" + number(y0) +
                       "\" width=\"" + number(std::max(1.0, x(to) - x(from))) + "\" height=\"" +
                       number(strip) + "\" fill=\"#cfe3f7\"/>\n";
                from = -1;
            }
        }
        svg +=
            "<polyline class=\"delta\" fill=\"none\" stroke=\"#1f4e9a\" stroke-width=\"1\" "
            "points=\"";
        for (const auto &s : samples)
            svg += number(x(s.ms)) + "," + number(y(c, s.deltas[c])) + " ";
        svg += "\"/>\n";
        svg += "<line class=\"trigger\" x1=\"" + number(left) + "\" x2=\"" +
               number(left + plot_width) + "\" y1=\"" + number(y(c, trigger)) + "\" y2=\"" +
               number(y(c, trigger)) + "\" stroke=\"#cc0000\" stroke-dasharray=\"6,3\"/>\n";
        svg += "<line class=\"release\" x1=\"" + number(left) + "\" x2=\"" +
               number(left + plot_width) + "\" y1=\"" + number(y(c, release)) + "\" y2=\"" +
               number(y(c, release)) + "\" stroke=\"#ee8800\" stroke-dasharray=\"2,3\"/>\n";
        for (const PlotKey &k : keys)
            if (k.code == c + 1)
                svg += "<circle class=\"key\" cx=\"" + number(x(k.ms)) + "\" cy=\"" +
                       number(y0 + 6) + "\" r=\"4\" fill=\"#008800\"/>\n";
        svg += "<text x=\"8\" y=\"" + number(y0 + strip / 2 + 4) +
               "\" font-family=\"sans-serif\" font-size=\"12\">channel " + std::to_string(c + 1) +
               "</text>\n</g>\n";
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
