// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The seven bus calls of bus/wiringpi.h on an emulated module in the same
// process, with a virtual clock: delay() and delayMicroseconds() move the
// clock instead of sleeping, so the library's pauses cost no time and the
// module's pause checks see exactly what the library waited.
//
// Link zentak's operations with this instead of a bus provider; the module
// answers at the address of reset_provider().
#ifndef ZENTAK_EMULATOR_PROVIDER_H
#define ZENTAK_EMULATOR_PROVIDER_H

#include <cstdint>

#include "emulator/bus.h"
#include "emulator/module.h"

namespace emu {

// A fresh module at the address, the clock at 0; returns the module.
Module &reset_provider(uint8_t address = 0x3c, uint64_t fail_after = 0);

// The same with the faults of a real bus (emulator/faults.h), as zentak_emu's
// --errors, --power-cut, --slow and --stuck give them; a stretched clock or an
// adapter's timeout moves the virtual clock as it would hold the caller.
Module &reset_provider(uint8_t address, const Faults &faults);

// The bus of the last reset_provider(): its counts (Bus::counts().faults).
Bus &provider_bus();

// The virtual clock, for a test that places faults in time.
Nanos provider_clock();

}  // namespace emu

#endif
