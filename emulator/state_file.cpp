// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Reading and writing the state file.
#include "emulator/state_file.h"

#include <fstream>
#include <sstream>

#include "emulator/state_format.h"

namespace emu {

bool load_state(const std::string &path, Module &module, std::string &error) {
    std::ifstream in(path);
    if (!in) return true;  // a first run starts from a fresh module
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    const std::optional<Module::State> state = parse_state(text.str(), why);
    if (!state) {
        error = "the state file " + path + " is not one that zentak_emu wrote: " + why;
        return false;
    }
    module.restore(*state);
    return true;
}

bool save_state(const std::string &path, const Module &module, std::string &error) {
    std::ofstream out(path, std::ios::trunc);
    out << format_state(module.state());
    if (!out.flush()) {
        error = "cannot write the state file " + path;
        return false;
    }
    return true;
}

}  // namespace emu
