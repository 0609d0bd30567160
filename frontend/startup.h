// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The start-up of zentak_tune and zentak_lcd, and what the zentak command
// shares of it, on the front-end layer (frontend/frontend.h).
#ifndef ZENTAK_TOOLS_STARTUP_H
#define ZENTAK_TOOLS_STARTUP_H

#include <cstdint>

#include "frontend/frontend.h"

// The device address in the whole text, 3..119; -1 (not a number) or -2 (out
// of range) after writing the reason to standard error.
int parse_i2c_address(const char *text);

// Opens the bus connection to the module (the bus from ZENTAK_I2C_BUS, or the
// library's default). When the bus cannot be opened it says which device and
// why on standard error and ends the process with status 2; a ZENTAK_I2C_BUS
// that names no bus ends it with status 1.
int open_module(uint8_t address);

// "\nI2C address = %x"
void print_address(uint8_t address);

// Reads the firmware version and prints "\nFirmware Version %s\n"; when the
// module does not answer it reports that instead (see fail_if_module_failed).
void print_version(int handle, uint8_t address);

// Forgets earlier failures, so that the next check is about what follows.
void begin_module_step();

// After a run of library calls begun with begin_module_step(): when one of
// their transactions failed, write "Error: ..." naming what was being done
// and the cause, and end with status 2. Output already printed is kept.
void fail_if_module_failed(uint8_t address, const char *doing);

// The report of a failed drain of the key buffer (zentak::take_keys): a
// buffer that never empties (EPROTO) or a failed transaction; status 2.
[[noreturn]] void fail_key_drain(uint8_t address, int error,
                                 const frontend::Advice &advice = frontend::tool_advice);

// After a key operation begun with begin_module_step(): true when it sent
// nothing because another program takes the module's keys (the key claim),
// after saying once on standard error who reads them and where to read them
// instead ("Note: the keys of 0x3c on /dev/i2c-1 are read by ..."), and
// forgetting that failure.
bool keys_read_elsewhere(int handle);

#endif
