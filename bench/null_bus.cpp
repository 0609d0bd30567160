// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A bus that answers at once: every transaction succeeds and every read gives
// 0 (an empty key buffer, readings of zero), so that what is measured is the
// library, or a tool, and its pauses alone.
#include "bus/wiringpi.h"

extern "C" int wiringPiI2CSetup(const int) { return 3; }
extern "C" int wiringPiI2CRead(int) { return 0; }
extern "C" int wiringPiI2CWrite(int, int) { return 0; }
extern "C" int wiringPiI2CWriteReg8(int, int, int) { return 0; }
