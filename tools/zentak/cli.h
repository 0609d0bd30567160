// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What every command of zentak shares: the global options, the statuses,
// "Error: " reports, number arguments and the held connection to the module.
#ifndef ZENTAK_TOOLS_ZENTAK_CLI_H
#define ZENTAK_TOOLS_ZENTAK_CLI_H

#include <cstdint>
#include <string>

namespace cli {

constexpr int exit_ok = 0;
constexpr int exit_usage = 1;
constexpr int exit_module = 2;
constexpr int exit_output = 3;

struct Context {
    const char *bus = nullptr;  // -b, or nullptr for ZENTAK_I2C_BUS and the library's default
    int address = -1;           // -a or ZENTAK_ADDRESS; -1 when neither gave one
    bool json = false;
};

// "Error: TEXT" on standard error, after what was printed so far, and the
// status. printf-style.
[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));

// "Warning: TEXT" on standard error; the run goes on.
void warn(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A whole-text number (decimal, 0x hex, 0 octal) within [low, high], or a
// usage error naming what it is for.
long parse_number(const char *text, long low, long high, const char *what);

// The device path for the bus the context names (for messages); a bus text
// that names none is a usage error.
std::string bus_path(const Context &context);

// The hint that follows a bus or module failure with this errno, or "".
const char *hint_for(int error);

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
    // being done and why, status 2.
    void check(const char *doing) const;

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

// The address from -a or ZENTAK_ADDRESS, or a usage error that suggests
// detect.
uint8_t require_address(const Context &context);

}  // namespace cli

#endif
