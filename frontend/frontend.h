// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The front-end layer: what every program on the library does at its start
// and when something fails. The exit statuses, numbers and addresses from
// text (one rule), the bus device a text names, the hint that follows a
// failure, "Error: " reports and standard output that says when it cannot be
// written. Each job has a form that returns a message, for programs that
// report their own way (the LCDd driver through LCDd, the daemon through its
// log), beside the form that ends the process, named _or_die. It needs no
// C++ run-time library, as zentak_tune and zentak_lcd load none.
#ifndef ZENTAK_TOOLS_FRONTEND_H
#define ZENTAK_TOOLS_FRONTEND_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace frontend {

// Exit statuses of every program on the library.
inline constexpr int exit_ok = 0;
inline constexpr int exit_usage = 1;    // a wrong argument, option or value
inline constexpr int exit_module = 2;   // the bus could not be opened or the module failed
inline constexpr int exit_output = 3;   // the output could not be written
inline constexpr int exit_timeout = 4;  // waiting for something ran out of time first
// The bus failed part-way through: transient errors that outlasted the
// library's retry, or the adapter went away. Apart from exit_module, which
// says that the module is not there or the bus cannot be opened at all.
inline constexpr int exit_bus = 5;

// A message for the caller to report; text is always terminated.
struct Message {
    char text[640] = "";
    int error = 0;  // the errno behind it, where there is one
};

// printf into a message (cut at its size).
void say(Message &message, const char *format, ...) __attribute__((format(printf, 2, 3)));

// --- Numbers ------------------------------------------------------------------

// One rule for every number the programs take: the whole text is one
// integer, in decimal, as 0x hex, or with a leading 0 in octal (as C writes
// them: 010 is 8); leading blanks and a sign are allowed. what names it in
// the message ("--count", "hyst").
bool parse_number(const char *text, long low, long high, const char *what, long &value,
                  Message &error);
long parse_number_or_die(const char *text, long low, long high, const char *what);

// --- Addresses ------------------------------------------------------------------

inline constexpr int lowest_address = 0x03;
inline constexpr int highest_address = 0x77;

enum class AddressText { valid, not_a_number, out_of_range };

// The number rule above, as a signed 32-bit number (one beyond that range
// stays at its limit, so it never wraps into the range), tested against
// 0x03 to 0x77; value is set only when valid.
AddressText classify_address(const char *text, int &value);

// A device address; source names where the text came from ("-a",
// "ZENTAK_ADDRESS", "Address").
bool parse_address(const char *text, const char *source, uint8_t &address, Message &error);
uint8_t parse_address_or_die(const char *text, const char *source);

// --- Bus --------------------------------------------------------------------------

// How a program's users mend the usual failures, for its hints.
struct Advice {
    const char *lister;      // what lists the addresses that answer
    const char *choose_bus;  // how to name another bus
    const char *permission;  // who needs the bus devices' group
    const char *set_up;      // what checks the whole set-up, or null
};
// zentak_tune and zentak_lcd.
extern const Advice tool_advice;

// The bus numbers N of every /dev/i2c-N, lowest first, as "1, 4" ("" for
// none).
void list_buses(char *text, size_t size);

// The hint that follows a bus or module failure with this errno ("" where
// none helps). A missing bus device looks at the buses there are.
void failure_hint(int error, const Advice &advice, char *hint, size_t size);

// The device path the bus text names ("3", "/dev/i2c-3"; null or "" for
// ZENTAK_I2C_BUS or the library's default); false with a message naming
// the text and its source ("-b", "Bus"; null: ZENTAK_I2C_BUS) when it names
// no bus.
bool bus_device(const char *bus, const char *source, char *path, size_t size, Message &error);

// Joins the module at address on the bus as bus_device() names it, and
// gives the device's path. The handle, or -1 with a message ("cannot open
// the I2C bus /dev/i2c-3: No such file or directory; the buses here are:
// 1 ...") and the status: exit_usage for a bus text that names none,
// exit_module when the bus cannot be opened.
int join_module(const char *bus, const char *source, uint8_t address, const Advice &advice,
                char *path, size_t path_size, Message &error, int &status);

// A handle join_module() gave (or -1), closed when it goes: what
// zentak::Module is for a program that joins through the layer's messages.
class JoinedModule {
  public:
    explicit JoinedModule(int handle) noexcept : handle_(handle) {}
    ~JoinedModule();
    JoinedModule(const JoinedModule &) = delete;
    JoinedModule &operator=(const JoinedModule &) = delete;

    int handle() const noexcept { return handle_; }
    bool is_open() const noexcept { return handle_ >= 0; }

  private:
    int handle_;
};

// An address as every message writes it: "0x3c".
struct HexAddress {
    char text[8];
};
HexAddress hex_address(uint8_t address);

// --- Reports and output ---------------------------------------------------------

// "Error: TEXT" on standard error, on a line of its own after what was
// printed so far, then the status. printf-style.
[[noreturn]] void die(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));
// "Warning: TEXT" on standard error; the run goes on.
void warn(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "Note: TEXT" on standard error.
void note(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The three above for a front end's own printf-style reports: label ("Error: ")
// and the text on a line of standard error.
void report(const char *label, const char *format, std::va_list args);

}  // namespace frontend

// The programs' standard output. printf-style; when the output cannot be
// written, say why and end the process with status 3.
void print_or_die(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes out what was printed so far, so that nothing printed is lost when
// the process is stopped; when that fails, the same as print_or_die.
void flush_or_die();

#endif
