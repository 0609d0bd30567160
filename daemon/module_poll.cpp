// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A poll as library calls; the library's failure status tells a failed read
// (which gives 255, a valid code) from a real one.
#include "daemon/module_poll.h"

#include <cerrno>

#include "zentak/compound.hpp"
#include "zentak/zentak.h"

namespace zentak::daemon {

namespace {

uint32_t keys_lost(int handle) {
    zentak_fault_counts counts{};
    return zentak_faults(handle, &counts) == 0 ? counts.keys_lost : 0;
}

}  // namespace

PollResult poll_module(int handle) {
    PollResult result;
    const uint32_t lost_before = keys_lost(handle);
    zentak_clearError();
    if (zentak_hold(handle) != 0) {
        const int error = errno;
        result.error = zentak_error() != 0 ? zentak_error() : (error != 0 ? error : EIO);
        return result;
    }
    // Asking first spares the drain's closing read of an empty buffer on
    // every poll; the count also bounds the drain.
    const uint8_t waiting = keysBuf(handle);
    result.error = zentak_error();
    if (result.error == 0)
        result.error = zentak::take_keys(
                           handle, [&](uint8_t code) { result.codes.push_back(code); }, waiting)
                           .error;
    zentak_release(handle);
    result.lost = keys_lost(handle) - lost_before;
    result.transient = zentak_fault_class(result.error) == ZENTAK_FAULT_TRANSIENT;
    return result;
}

}  // namespace zentak::daemon
