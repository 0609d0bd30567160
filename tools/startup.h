// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Start-up and error reporting shared by the programs on the library: zentak_tune,
// zentak_lcd, the zentak command and zentak_keyd.
#ifndef ZENTAK_TOOLS_STARTUP_H
#define ZENTAK_TOOLS_STARTUP_H

#include <cstdint>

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

// The hint for a bus or module failure with this errno, or "" where none helps.
const char *failure_hint(int error);

// Ends a drain of the key buffer that never meets an empty buffer: "Error: "
// saying the module keeps giving codes, and status 2.
[[noreturn]] void fail_endless_key_buffer(uint8_t address, int codes);

// After a key operation begun with begin_module_step(): true when it sent
// nothing because another program takes the module's keys (the key claim),
// after saying once on standard error who reads them and where to read them
// instead ("Note: the keys of 0x3c on /dev/i2c-1 are read by ..."), and
// forgetting that failure.
bool keys_read_elsewhere(int handle);

// The tools' standard output. printf-style; when the output cannot be
// written, say why and end the process with status 3.
void print_or_die(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes out what was printed so far, so that nothing printed is lost when
// the process is stopped; when that fails, the same as print_or_die.
void flush_or_die();

#endif
