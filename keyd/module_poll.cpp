// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A poll as library calls; the library's failure status tells a failed read
// (which gives 255, a valid code) from a real one.
#include "keyd/module_poll.h"

#include <cerrno>

#include "zentak/zentak.h"

namespace keyd {

PollResult poll_module(int handle) {
    PollResult result;
    zentak_clearError();
    if (zentak_hold(handle) != 0) {
        const int error = errno;
        result.error = zentak_error() != 0 ? zentak_error() : (error != 0 ? error : EIO);
        return result;
    }
    const uint8_t waiting = keysBuf(handle);
    result.error = zentak_error();
    for (unsigned i = 0; result.error == 0 && i < waiting; ++i) {
        const uint8_t code = key(handle);
        result.error = zentak_error();
        if (result.error != 0 || code == 0) break;
        result.codes.push_back(code);
    }
    zentak_release(handle);
    return result;
}

}  // namespace keyd
