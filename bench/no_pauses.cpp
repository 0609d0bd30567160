// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Pauses that return at once, the reset's usleep included, for counting what
// the library itself costs in time, instructions and allocations.
#include <unistd.h>

#include "bus/wiringpi.h"

extern "C" void delay(unsigned int) {}
extern "C" void delayMicroseconds(unsigned int) {}
extern "C" int usleep(useconds_t) { return 0; }
