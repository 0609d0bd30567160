// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A picture of the display as a person sees it, as SVG: the panel lit by the
// backlight (or dark without it), each character a cell of 5x8 dots lit as
// the display lights them: custom characters from their patterns, the rest
// from the character generator's. No font is needed to draw it.
#ifndef ZENTAK_EMULATOR_SNAPSHOT_H
#define ZENTAK_EMULATOR_SNAPSHOT_H

#include <string>

#include "emulator/module.h"

namespace emu {

std::string snapshot_svg(const Module &module);

}  // namespace emu

#endif
