// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

// The zentak module's operations as I2C transactions and pauses.
//
// Three transaction shapes only: send byte (wiringPiI2CWrite), write byte data
// (wiringPiI2CWriteReg8) and receive byte (wiringPiI2CRead). No result changes
// what is sent next; a failed exchange whose repeat is harmless is made again
// whole (repeated()), a transaction nobody acknowledged at its address is made
// again alone (transaction()), every other failure is only noted.
#include "zentak/zentak.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "bus/wiringpi.h"
#include "zentak/compound.hpp"
#include "zentak/faults.h"
#include "zentak/key_claim.h"
#include "zentak/protocol.h"
#include "zentak/record.h"
#include "zentak/sharing.h"
#include "zentak/status.h"

using zentak_record::Exchange;
using zentak_record::Pause;
using zentak_sharing::Sequence;
using zentak_sharing::Unit;
using namespace zentak_protocol;

namespace {

// The settings table every front end reads (compound.hpp) names the
// addresses the setters write.
constexpr bool settings_table_holds_the_addresses() {
    const auto &expected = setting_addr::names;
    if (std::size(expected) != std::size(zentak::keypad_settings)) return false;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const zentak::KeypadSetting &s = zentak::keypad_settings[i];
        if (std::string_view(expected[i].name) != s.name || expected[i].address != s.address ||
            expected[i].bytes != s.bytes)
            return false;
    }
    return true;
}
static_assert(settings_table_holds_the_addresses(),
              "keypad_settings in compound.hpp and setting_addr in protocol.h disagree");
// A 16-bit setting's low byte follows its high byte.
static_assert(setting_addr::trigger_low == setting_addr::trigger_high + 1);
static_assert(setting_addr::repeat_low == setting_addr::repeat_high + 1);

// Pauses the module needs after slow commands.
constexpr unsigned clear_buffer_us = 250;
constexpr useconds_t reset_us = 1000;
constexpr unsigned display_reset_ms = 350;
constexpr unsigned clear_home_ms = 30;
constexpr unsigned per_character_ms = 5;
constexpr unsigned pattern_us = 30;

thread_local int first_failure = 0;
// Inside an exchange that may be made again: its own first failure, which
// reaches first_failure only when the last try failed too.
thread_local bool in_attempt = false;
thread_local int attempt_failure = 0;
constexpr unsigned first_backoff_us = 1000;

// A null buffer or text: the operation sends nothing and says why.
bool missing(const void *pointer) {
    if (pointer != nullptr) return false;
    zentak_status::note(EINVAL);
    return true;
}

// Makes an exchange whose repeat is harmless: attempt(again) sends it whole
// and gives its result. A try that failed where worth(errno) holds is made
// again after a back-off, at most the connection's repeats; the last try's
// result stands. The success path sends exactly one try.
template <class Attempt, class Worth>
auto repeated(int handle, Attempt attempt, Worth worth) {
    if (in_attempt) return attempt(false);  // part of an outer exchange's try
    unsigned backoff_us = first_backoff_us;
    for (unsigned n = 0;; ++n) {
        in_attempt = true;
        attempt_failure = 0;
        const auto result = attempt(n > 0);
        in_attempt = false;
        const int error = attempt_failure;
        if (error == 0) {
            if (n > 0) zentak_fault_table::recovered(handle);
            return result;
        }
        if (n >= zentak_fault_table::repeats(handle) || !worth(error)) {
            zentak_status::note(error);
            return result;
        }
        zentak_fault_table::retried(handle);
        delayMicroseconds(backoff_us);
        backoff_us *= 2;
    }
}

template <class Attempt>
auto repeated(int handle, Attempt attempt) {
    return repeated(handle, attempt, zentak_fault_table::worth_repeating);
}

// One provider call: a failure is counted for the connection and noted. One
// that nobody acknowledged at its address (ENXIO) never reached the module,
// whatever it carried, so it alone is made again within the retry: never the
// transactions before it, and not inside an exchange that is made again
// whole. Once one went unanswered every try, the connection's next ones are
// made once until the module answers: a module that is not there costs one
// transaction's repeats, not each one's.
template <class Call>
int transaction(int handle, Call call) {
    int error = 0;
    const auto once = [&](bool) {
        errno = 0;
        const int result = call();
        error = result < 0 ? (errno != 0 ? errno : EIO) : 0;
        if (error != 0) {
            zentak_fault_table::failed(handle, error);
            zentak_status::note(error);
        } else {
            zentak_fault_table::answered(handle);
        }
        return result;
    };
    const bool outer = in_attempt;
    const bool alone = !outer && !zentak_fault_table::unanswered(handle);
    const int result = repeated(handle, once, [&](int e) { return alone && e == ENXIO; });
    if (alone && error == ENXIO && zentak_fault_table::repeats(handle) > 0)
        zentak_fault_table::went_unanswered(handle);
    return result;
}

// The display's empty instruction, a command of its own, ends an exchange
// broken off; false while it cannot be sent.
bool end_left_open(int handle) {
    if (!zentak_fault_table::exchange_open(handle)) return true;
    if (transaction(handle, [&] {
            return wiringPiI2CWriteReg8(handle, display_cmd::instruction, hd44780::none);
        }) < 0)
        return false;
    zentak_fault_table::exchange_left_open(handle, false);
    return true;
}

// A one-byte write: not sent while the module may take it as the rest of a
// broken-off exchange.
int send(int handle, uint8_t byte) {
    if (!end_left_open(handle)) return -1;
    return transaction(handle, [&] { return wiringPiI2CWrite(handle, byte); });
}

// A one-byte write of a settings exchange, counted in the interruption
// record. After one failed, the rest is not sent: whether the module took
// that byte is unknown, and the next would land as an address or a command.
bool send_step(int handle, uint8_t byte) {
    if (zentak_record::broken_off()) return false;
    zentak_record::step_begins();
    if (send(handle, byte) < 0) {
        zentak_record::step_failed();
        zentak_fault_table::exchange_left_open(handle, true);
        return false;
    }
    zentak_record::step_done();
    return true;
}

constexpr long long ms_ns(unsigned ms) { return ms * 1'000'000LL; }
constexpr long long us_ns(unsigned us) { return us * 1'000LL; }

// A two-byte write is a command of its own even in the middle of an
// exchange; still, the exchange is ended first, so that nothing is sent
// while the module may wait for a byte it did not get.
int send2(int handle, uint8_t command, uint8_t value) {
    if (!end_left_open(handle)) return -1;
    return transaction(handle, [&] { return wiringPiI2CWriteReg8(handle, command, value); });
}

// Display transactions are repeated only where the module saw nothing (a
// data byte it took moves the cursor); one that failed is counted, for a
// program that keeps a picture to redraw.
void display_send(int handle, uint8_t command, uint8_t value) {
    if (send2(handle, command, value) < 0) zentak_fault_table::display_failed(handle);
}

// A read's whole result: -1 when it failed.
int receive(int handle) {
    return transaction(handle, [&] { return wiringPiI2CRead(handle); });
}

uint8_t receive_byte(int handle) { return static_cast<uint8_t>(receive(handle)); }

// Two reads, high byte first, summed modulo 65536 as the reads return them.
uint16_t receive16(int handle) {
    const unsigned high = static_cast<unsigned>(receive(handle));
    const unsigned low = static_cast<unsigned>(receive(handle));
    return static_cast<uint16_t>(high * 256u + low);
}

uint8_t ask(int handle, uint8_t command) {
    send(handle, command);
    return receive_byte(handle);
}

void setting16(int handle, uint8_t high_address, uint8_t low_address, uint16_t value) {
    const Unit unit(handle);
    const auto high = static_cast<uint8_t>(value >> 8);
    const auto low = static_cast<uint8_t>(value);
    // Both halves are one exchange: a program stopped between them leaves
    // the rest for the next to finish, never a torn value.
    {
        const Exchange exchange(
            unit.record(), true,
            {common_cmd::ee_write, high_address, high, common_cmd::ee_write, low_address, low});
        EEWrite(handle, high_address, high);
        if (!zentak_record::broken_off()) {
            EEWrite(handle, low_address, low);
            return;
        }
    }
    // The high half broken off: the low half is still sent, as an exchange of
    // its own once the broken one is ended.
    EEWrite(handle, low_address, low);
}

}  // namespace

void zentak_status::note(int error) {
    int &kept = in_attempt ? attempt_failure : first_failure;
    if (kept == 0) kept = error;
}

// Every operation below is one unit on the bus, its pause included (Unit);
// an operation made of others holds the module across all of them.

// --- Common commands --------------------------------------------------------

void sv3_eewrite(int handle, uint8_t address, uint8_t value) {
    const Unit unit(handle);
    unit.wrote(zentak_record::settings_writes);
    const Exchange exchange(unit.record(), true, {common_cmd::ee_write, address, value});
    send_step(handle, common_cmd::ee_write);
    send_step(handle, address);
    send_step(handle, value);
}

uint8_t sv3_eeread(int handle, uint8_t address) {
    const Unit unit(handle);
    // A try broken off by a failed write is ended (send) before the next.
    return repeated(handle, [&](bool) {
        const Exchange exchange(unit.record(), false, {common_cmd::ee_read, address});
        if (!send_step(handle, common_cmd::ee_read) || !send_step(handle, address))
            return uint8_t{255};
        return receive_byte(handle);
    });
}

uint16_t sv3_deviceID(int handle) {
    const Unit unit(handle);
    return repeated(handle, [&](bool) {
        send(handle, common_cmd::device_id);
        return receive16(handle);
    });
}

void sv3_Version(int handle, char *text) {
    if (missing(text)) return;
    const Unit unit(handle);
    repeated(handle, [&](bool) {
        send(handle, common_cmd::version);
        const uint8_t major = receive_byte(handle);
        const uint8_t minor = receive_byte(handle);
        // "255.255" and its terminator are 8 bytes: the most this can write.
        std::snprintf(text, 8, "%d.%d", major, minor);
        return 0;
    });
}

void sv3_reset(int handle) {
    const Unit unit(handle);
    // The module starts again: its display is blank.
    unit.wrote(zentak_record::display_writes);
    const Pause pause(unit.record(), us_ns(reset_us));
    send(handle, common_cmd::reset);
    pause.started();
    usleep(reset_us);
}

void EEWrite(int handle, uint8_t address, uint8_t value) { sv3_eewrite(handle, address, value); }
uint8_t EEread(int handle, uint8_t address) { return sv3_eeread(handle, address); }
uint16_t ID(int handle) { return sv3_deviceID(handle); }
void Version(int handle, char *text) { sv3_Version(handle, text); }

int zentak_error(void) { return first_failure; }
void zentak_clearError(void) { first_failure = 0; }

// --- Keypad ------------------------------------------------------------------

void get16(int handle, uint16_t *values, uint8_t command) {
    if (missing(values)) return;
    const Unit unit(handle);
    repeated(handle, [&](bool) {
        send(handle, command);
        for (int i = 0; i < 8; ++i) values[i] = receive16(handle);
        return 0;
    });
}

void average(int handle, uint16_t *values) { get16(handle, values, keypad_cmd::averages); }
void delta(int handle, uint16_t *values) { get16(handle, values, keypad_cmd::deltas); }

// The operations that take or discard keys first make sure that this process
// takes the module's keys (the key claim), so no reader loses one unseen.
using zentak_keys::may_take;

void clrBuf(int handle) {
    if (!may_take(handle)) return;
    const Unit unit(handle);
    const Pause pause(unit.record(), us_ns(clear_buffer_us));
    send(handle, keypad_cmd::clear_buffer);
    pause.started();
    delayMicroseconds(clear_buffer_us);
}

uint8_t keysBuf(int handle) {
    const Unit unit(handle);
    return repeated(handle, [&](bool) { return ask(handle, keypad_cmd::keys_in_buffer); });
}
uint8_t key(int handle) {
    if (!may_take(handle)) return 0;
    const Unit unit(handle);
    // Never made again whole: the module hands each code out once (only a
    // transaction nobody acknowledged goes again, alone). A reply lost after
    // the command went out may be a code lost, and is counted as such; so is
    // a command that failed where the module may have taken it all the same.
    // Only an address nobody acknowledged (ENXIO) shows the module saw
    // nothing: EREMOTEIO is also a data byte refused, or an acknowledge lost
    // on the wire, after the module had the command.
    int command_error = 0;
    const bool sent = transaction(handle, [&] {
                          const int result = wiringPiI2CWrite(handle, keypad_cmd::next_key);
                          if (result < 0) command_error = errno != 0 ? errno : EIO;
                          return result;
                      }) >= 0;
    if (!sent && command_error != ENXIO) zentak_fault_table::key_lost(handle);
    // Whether this command went out, whatever an earlier call left in the
    // failure status.
    const int code = receive(handle);
    if (sent && code < 0) zentak_fault_table::key_lost(handle);
    return static_cast<uint8_t>(code);
}

uint8_t keyIn(int handle, uint8_t value) {
    if (!may_take(handle)) return 0;
    const Unit unit(handle);
    send2(handle, keypad_cmd::key_in, value);
    return receive_byte(handle);
}

uint8_t scan(int handle) {
    const Unit unit(handle);
    return repeated(handle, [&](bool) { return ask(handle, keypad_cmd::scan); });
}
void bl(int handle, uint8_t value) {
    const Sequence one_transaction(handle);
    one_transaction.wrote(zentak_record::display_writes);
    send2(handle, keypad_cmd::key_in, value);
}
void EEreset(int handle) {
    const Sequence one_transaction(handle);
    one_transaction.wrote(zentak_record::settings_writes);
    send(handle, keypad_cmd::ee_reset);
}
void zentak_sleep(int handle) {
    const Sequence one_transaction(handle);
    send(handle, keypad_cmd::sleep);
}

// --- Keypad settings ---------------------------------------------------------

void trigger(int handle, uint16_t value) {
    setting16(handle, setting_addr::trigger_high, setting_addr::trigger_low, value);
}
void hyst(int handle, uint8_t value) { EEWrite(handle, setting_addr::hyst, value); }
void keyPtr(int handle, uint8_t value) { EEWrite(handle, setting_addr::key_ptr, value); }
void keySize(int handle, uint8_t value) { EEWrite(handle, setting_addr::key_size, value); }
void debounce(int handle, uint8_t value) { EEWrite(handle, setting_addr::debounce, value); }
void repeat(int handle, uint16_t value) {
    setting16(handle, setting_addr::repeat_high, setting_addr::repeat_low, value);
}
void timebase(int handle, uint8_t value) { EEWrite(handle, setting_addr::timebase, value); }
void defaultBL(int handle, uint8_t value) { EEWrite(handle, setting_addr::default_bl, value); }

// --- Display -----------------------------------------------------------------

void lcd_reset(int handle) {
    const Unit unit(handle);
    unit.wrote(zentak_record::display_writes);
    const Pause pause(unit.record(), ms_ns(display_reset_ms));
    send(handle, display_cmd::reset);
    pause.started();
    delay(display_reset_ms);
}

void lcd_cmd(int handle, uint8_t instruction) {
    const Sequence one_transaction(handle);
    one_transaction.wrote(zentak_record::display_writes);
    display_send(handle, display_cmd::instruction, instruction);
}
void lcd_write(int handle, uint8_t data) {
    const Sequence one_transaction(handle);
    one_transaction.wrote(zentak_record::display_writes);
    display_send(handle, display_cmd::data, data);
}
void lcd_mode(int handle, uint8_t value) {
    const Sequence one_transaction(handle);
    one_transaction.wrote(zentak_record::display_writes);
    display_send(handle, display_cmd::mode, value);
}
void lcd_contrast(int handle, uint8_t value) {
    const Sequence one_transaction(handle);
    one_transaction.wrote(zentak_record::display_writes);
    display_send(handle, display_cmd::contrast, value);
}
void lcd_bl(int handle, uint8_t value) {
    const Sequence one_transaction(handle);
    one_transaction.wrote(zentak_record::display_writes);
    display_send(handle, display_cmd::backlight, value);
}

void lcd_clear(int handle) {
    const Unit unit(handle);
    const Pause pause(unit.record(), ms_ns(clear_home_ms));
    lcd_cmd(handle, hd44780::clear);
    pause.started();
    delay(clear_home_ms);
}

void lcd_home(int handle) {
    const Unit unit(handle);
    const Pause pause(unit.record(), ms_ns(clear_home_ms));
    lcd_cmd(handle, hd44780::home);
    pause.started();
    delay(clear_home_ms);
}

void lcd_setCursor(int handle, int8_t column, int8_t row) {
    const Unit unit(handle);
    // 1-based to 0-based in 8 bits: -128 wraps to +127 and lands on the far edge.
    int8_t r = static_cast<int8_t>(static_cast<uint8_t>(row) - 1);
    int8_t c = static_cast<int8_t>(static_cast<uint8_t>(column) - 1);
    if (r < 0) r = 0;
    if (r > 1) r = 1;
    if (c < 0) c = 0;
    if (c > 15) c = 15;
    const uint8_t base = r == 0 ? hd44780::set_ddram_row1 : hd44780::set_ddram_row2;
    lcd_cmd(handle, static_cast<uint8_t>(base + c));
}

void lcd_string(int handle, int row, int column, const char *text) {
    if (missing(text)) return;
    // Held as one, but a long text may take longer than a signal should
    // wait: each character is a unit of its own, and a program stopped in
    // its characters or the pause leaves the pause for the next.
    const Sequence sequence(handle);
    const size_t length = std::strlen(text);
    const auto pause_ms = static_cast<unsigned>(per_character_ms * length);
    lcd_setCursor(handle, static_cast<int8_t>(column), static_cast<int8_t>(row));
    const Pause pause(sequence.record(), ms_ns(pause_ms));
    for (size_t i = 0; i < length; ++i) lcd_write(handle, static_cast<uint8_t>(text[i]));
    pause.started();
    delay(pause_ms);
}

void lcd_cursor(int handle) { lcd_cmd(handle, hd44780::display_on_cursor); }
void lcd_noCursor(int handle) { lcd_cmd(handle, hd44780::display_on); }
void lcd_blink(int handle) { lcd_cmd(handle, hd44780::display_on_blink); }
void lcd_noBlink(int handle) { lcd_cmd(handle, hd44780::display_on); }
void lcd_display(int handle) { lcd_cmd(handle, hd44780::display_on); }
void lcd_noDisplay(int handle) { lcd_cmd(handle, hd44780::display_off); }
void lcd_scrollDisplayLeft(int handle) { lcd_cmd(handle, hd44780::shift_display_left); }
void lcd_scrollDisplayRight(int handle) { lcd_cmd(handle, hd44780::shift_display_right); }
void lcdautoscroll(int handle) { lcd_cmd(handle, hd44780::entry_inc_shift); }
void lcd_noAutoscroll(int handle) { lcd_cmd(handle, hd44780::entry_inc); }
void lcd_leftToRight(int handle) { lcd_cmd(handle, hd44780::entry_inc); }
void lcd_rightToLeft(int handle) { lcd_cmd(handle, hd44780::entry_dec); }

void lcd_createChar(int handle, uint8_t slot, const uint8_t *pattern) {
    if (missing(pattern)) return;
    const Unit unit(handle);
    lcd_cmd(handle, static_cast<uint8_t>(hd44780::set_cgram | ((slot & 7u) << 3)));
    delayMicroseconds(pattern_us);
    for (int row = 0; row < 8; ++row) {
        lcd_write(handle, pattern[row]);
        delayMicroseconds(pattern_us);
    }
}
