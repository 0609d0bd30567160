// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Why a program may not have reached the emulated bus: the preload library
// that serves the device node is not loaded into a statically linked
// program, nor into a setuid or setgid one.
#ifndef ZENTAK_EMULATOR_UNSERVED_H
#define ZENTAK_EMULATOR_UNSERVED_H

#include <string>

namespace emu {

// "PATH is statically linked", "PATH is setuid or setgid" (to another user or
// group than this process's), or "" when neither is seen.
// program is as given on the command line (found on PATH without a '/').
std::string unserved_because(const std::string &program);

}  // namespace emu

#endif
