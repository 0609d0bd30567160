// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A picture of the display as a person sees it, as SVG: the panel lit by the
// backlight (or dark without it), each character a cell of 5x8 dots lit as
// the display lights them: custom characters from their patterns, the rest
// from the character generator's. No font is needed to draw it.
#ifndef ZENTAK_EMULATOR_SNAPSHOT_H
#define ZENTAK_EMULATOR_SNAPSHOT_H

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/module.h"

namespace emu {

std::string snapshot_svg(const Module &module);

// Several displays, one below the other, each under its label drawn in the
// same dots ("0x3d", or "0x3d on /dev/i2c-3" when the modules are on
// several buses).
struct Labelled {
    std::string label;
    Module module;
};
std::string module_label(int bus, uint8_t address, bool with_bus);
std::string snapshot_svg(const std::vector<Labelled> &displays);

}  // namespace emu

#endif
