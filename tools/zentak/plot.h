// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Each channel's delta over time as an SVG picture: one strip a channel on
// a scale of its own, with the trigger and release levels drawn across, the
// touches shaded and the keys decoded marked.
#ifndef ZENTAK_TOOLS_ZENTAK_PLOT_H
#define ZENTAK_TOOLS_ZENTAK_PLOT_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zentak/tuning.h"

namespace cli {

struct PlotKey {
    double ms;
    uint8_t code;
};

// Samples with touching 1 to 8 shade that channel's strip; without any
// (a monitor's samples), the stretches above the trigger are shaded.
std::string plot_svg(std::span<const zentak::tuning::Sample> samples, std::span<const PlotKey> keys,
                     unsigned trigger, unsigned hysteresis, std::string_view title);

// Writes text to path, or "Error: " and status 3.
void write_file_or_die(const char *path, const std::string &text, const char *what);

}  // namespace cli

#endif
