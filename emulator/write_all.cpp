// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace emu {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A signal before any byte went out only repeats the call; a zero return ends the loop as
        // a failure.
        if (n <= 0) return false;
        // After 10 of 25 bytes, the next call starts at byte 10 with 15 left.
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace emu
