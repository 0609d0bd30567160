// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "frontend/startup.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "zentak/compound.hpp"
#include "zentak/zentak.h"

int parse_i2c_address(const char *text) {
    int value = 0;
    switch (frontend::classify_address(text, value)) {
        case frontend::AddressText::valid:
            return value;
        case frontend::AddressText::not_a_number:
            std::fputs("Error: Chip address is not a number!\n", stderr);
            return -1;
        case frontend::AddressText::out_of_range:
            break;
    }
    std::fputs("Error: Chip address out of range (0x03-0x77)!\n", stderr);
    return -2;
}

int open_module(uint8_t address) {
    char path[PATH_MAX];
    frontend::Message error;
    int status = 0;
    const int handle = frontend::join_module(nullptr, nullptr, address, frontend::tool_advice, path,
                                             sizeof path, error, status);
    if (handle < 0) frontend::die(status, "%s", error.text);
    return handle;
}

void print_address(uint8_t address) { print_or_die("\nI2C address = %x", address); }

void begin_module_step() { zentak_clearError(); }

void fail_if_module_failed(uint8_t address, const char *doing) {
    const int error = zentak_error();
    if (error == 0) return;
    char hint[512];
    frontend::failure_hint(error, frontend::tool_advice, hint, sizeof hint);
    frontend::die(frontend::exit_module, "no answer from the module at 0x%02x while %s: %s%s%s",
                  address, doing, std::strerror(error), *hint ? "; " : "", hint);
}

void fail_key_drain(uint8_t address, int error, const frontend::Advice &advice) {
    if (error == EPROTO)
        frontend::die(frontend::exit_module,
                      "the module at 0x%02x keeps giving key codes, more than the %u its buffer "
                      "holds; check the address: another chip may be answering there (a blank "
                      "EEPROM reads 0xff)",
                      address, zentak::key_buffer_capacity);
    char hint[512];
    frontend::failure_hint(error, advice, hint, sizeof hint);
    frontend::die(frontend::exit_module,
                  "no answer from the module at 0x%02x while reading the key buffer: %s%s%s",
                  address, std::strerror(error), *hint ? "; " : "", hint);
}

bool keys_read_elsewhere(int handle) {
    static bool said = false;
    if (zentak_error() != EBUSY) return false;
    char text[512];
    if (zentak_keys_note(handle, text, sizeof text) != 1) return false;
    if (!said) frontend::note("%s", text);
    said = true;
    zentak_clearError();
    return true;
}

void print_version(int handle, uint8_t address) {
    char version[32];
    begin_module_step();
    Version(handle, version);
    fail_if_module_failed(address, "reading the firmware version");
    print_or_die("\nFirmware Version %s\n", version);
}
