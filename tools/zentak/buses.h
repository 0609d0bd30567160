// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The machine's I2C buses, as detect and doctor see them.
#ifndef ZENTAK_TOOLS_ZENTAK_BUSES_H
#define ZENTAK_TOOLS_ZENTAK_BUSES_H

#include <string>
#include <vector>

#include "tools/zentak/cli.h"

namespace cli {

// The bus device -b or ZENTAK_I2C_BUS names, or else every /dev/i2c-N in
// the order of N.
std::vector<std::string> bus_devices(const Context &context);

// Every /dev/i2c-N, in the order of N.
std::vector<std::string> all_bus_devices();

}  // namespace cli

#endif
