// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The state file on disk: read before a run, written back after it, so that
// the module keeps its state from one run to the next as a powered one does.
#ifndef ZENTAK_EMULATOR_STATE_FILE_H
#define ZENTAK_EMULATOR_STATE_FILE_H

#include <string>

#include "emulator/module.h"

namespace emu {

// A missing file leaves the module fresh; false with the reason in error when
// the file is not one zentak_emu wrote.
bool load_state(const std::string &path, Module &module, std::string &error);

bool save_state(const std::string &path, const Module &module, std::string &error);

}  // namespace emu

#endif
