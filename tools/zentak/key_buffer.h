// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The library's drain of the key buffer (zentak::take_keys) for a command.
#ifndef ZENTAK_TOOLS_ZENTAK_KEY_BUFFER_H
#define ZENTAK_TOOLS_ZENTAK_KEY_BUFFER_H

#include <cerrno>
#include <cstdint>
#include <vector>

#include "frontend/startup.h"
#include "tools/zentak/cli.h"
#include "zentak/compound.hpp"

namespace cli {

struct TakenKeys {
    std::vector<uint8_t> codes;  // taken before the end, oldest first
    int error = 0;               // as zentak::KeysTaken's
};

// While another program holds the key claim there are none and no error: a
// note on standard error says once who reads the keys, and the command goes
// on (monitor and tune show the readings all the same).
inline TakenKeys take_keys(const Session &session, unsigned limit = zentak::all_waiting_keys) {
    TakenKeys taken;
    taken.error = zentak::take_keys(
                      session.handle(), [&](uint8_t code) { taken.codes.push_back(code); }, limit)
                      .error;
    if (taken.error == EBUSY && keys_read_elsewhere(session.handle())) taken = {};
    return taken;
}

// "Error: " for a drain that failed (a buffer that never empties, or a
// failed transaction), status 2.
[[noreturn]] void fail_key_drain(const Session &session, int error);

}  // namespace cli

#endif
