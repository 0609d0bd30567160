// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What every command of zentak shares: the global options and the held
// connection to the module, on the front-end layer (frontend/frontend.h) with
// the command's own hints.
#ifndef ZENTAK_TOOLS_ZENTAK_CLI_H
#define ZENTAK_TOOLS_ZENTAK_CLI_H

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "zentak/charrom.h"

namespace cli {

using frontend::exit_bus;
using frontend::exit_module;
using frontend::exit_ok;
using frontend::exit_output;
using frontend::exit_timeout;
using frontend::exit_usage;
using frontend::warn;  // "Warning: TEXT" on standard error; the run goes on

struct Context {
    const char *bus = nullptr;  // -b, or nullptr for ZENTAK_I2C_BUS and the library's default
    int address = -1;           // -a, checked where it is given; -1 when not given
    // ZENTAK_ADDRESS, checked only by a command that needs an address, so
    // that a wrong one stops no command that does without.
    const char *address_variable = nullptr;
    // -a with a list of two or more (address is then -1), or --all: the
    // commands that take several modules run once for each.
    std::vector<uint8_t> addresses;
    bool all = false;
    bool json = false;
    // --rom, checked where it is given; ZENTAK_ROM, checked only by a
    // command that maps text, as ZENTAK_ADDRESS is.
    const char *rom = nullptr;
    const char *rom_variable = nullptr;
    // The command only reads the module: without an address it takes the
    // one zentak module that answers on the bus, and names it.
    bool reads_only = false;
};

// The zentak command's hints: its own detect and doctor.
extern const frontend::Advice advice;

// "Error: TEXT" on standard error, after what was printed so far, and the
// status. printf-style.
[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));
// What fail() raises instead, while a command runs for one module of
// several (FailureAtOneModule), so that the others still run.
struct ModuleFailure {
    int status;
    std::string text;
};
class FailureAtOneModule {
  public:
    FailureAtOneModule();
    ~FailureAtOneModule();
    FailureAtOneModule(const FailureAtOneModule &) = delete;
    FailureAtOneModule &operator=(const FailureAtOneModule &) = delete;

  private:
    bool outer_;
};

// A whole-text number (the front-end layer's rule) within [low, high], or a
// usage error naming what it is for.
long parse_number(const char *text, long low, long high, const char *what);

// The device path for the bus the context names (for messages); a bus text
// that names none is a usage error.
std::string bus_path(const Context &context);

// The hint that follows a bus or module failure with this errno, or "".
std::string hint_for(int error);

// Whether -a or ZENTAK_ADDRESS gives an address (not yet whether it is one).
bool has_address(const Context &context);
// The address from -a or ZENTAK_ADDRESS, or a usage error naming the one
// that is wrong, or suggesting detect when neither is there.
uint8_t require_address(const Context &context);

// The display's character ROM: --rom, else ZENTAK_ROM, else A00; a value
// that names neither is a usage error naming where it came from.
zentak::rom::Rom require_rom(const Context &context);

// The module's connection for one command, held against every other user of
// the library for the command's whole sequence; released and closed at the
// end. Without an address it is a usage error that points to detect.
class Session {
  public:
    explicit Session(const Context &context);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int handle() const { return handle_; }
    uint8_t address() const { return address_; }

    // Forgets earlier failures, so that check() is about what follows.
    void begin() const;
    // When a transaction since begin() failed: "Error: " naming what was
    // being done and why, status 2 (exit_bus for a bus that failed: a
    // transient failure that outlasted the retry, or the adapter gone).
    void check(const char *doing) const;
    // The same for a failure that a compound operation reported; lost says
    // what the failure may have cost (null: nothing to say).
    [[noreturn]] void fail_with(int error, const char *doing, const char *lost = nullptr) const;

  private:
    int handle_ = -1;
    uint8_t address_ = 0;
};

// A connection of its own that carries this process's key claim on the
// module for as long as it lives, without holding the module.
class KeyClaim {
  public:
    explicit KeyClaim(const Context &context);
    ~KeyClaim();
    KeyClaim(const KeyClaim &) = delete;
    KeyClaim &operator=(const KeyClaim &) = delete;

    // True when this process now takes the keys; false while another does.
    bool take() const;
    // Who takes the keys and where to read them ("the keys of 0x3c on ...").
    std::string note() const;
    // The input device zentak_keyd makes for the module.
    std::string device() const;

  private:
    int handle_ = -1;
};

}  // namespace cli

#endif
