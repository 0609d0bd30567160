// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Writing a whole text to a descriptor, through short writes and signals.
#ifndef ZENTAK_EMULATOR_WRITE_ALL_H
#define ZENTAK_EMULATOR_WRITE_ALL_H

#include <string_view>

namespace emu {

// False (errno saying why) when the descriptor takes no more of it.
bool write_all(int fd, std::string_view text);

}  // namespace emu

#endif
