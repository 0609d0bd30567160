// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Taking every waiting code out of the module's key buffer, with a bound.
#ifndef ZENTAK_TOOLS_ZENTAK_KEY_BUFFER_H
#define ZENTAK_TOOLS_ZENTAK_KEY_BUFFER_H

#include <cstdint>
#include <vector>

namespace cli {

// The buffer's count is one byte, so no module holds more codes than this;
// a reply that never ends is another chip answering.
constexpr int max_buffered_keys = 255;

// The codes up to the empty buffer (0) or the first failed transaction (see
// zentak_error()); more than max_buffered_keys ends the process with status 2.
// While another program holds the key claim there are none, and a note on
// standard error says once who reads the keys.
std::vector<uint8_t> drain_keys(int handle, uint8_t address);

}  // namespace cli

#endif
