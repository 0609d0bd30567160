// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/module.h"

#include <algorithm>
#include <cstdio>

namespace emu {

namespace {

// Command bytes, by family.
namespace common {
// Plays the module's side of the bus. Each transaction passes through arriving(), which brings
// keys and scans up to the given time and checks the pause before it, and then acts on the
// settings, keys or display. A command does not return its answer: it queues bytes in reply_, and
// later receive_byte() calls take them off one by one. A settings exchange spans several one-byte
// writes, with expect_ holding what the next byte means. Slow commands tell pauses_ how long the
// next transaction has to wait.
constexpr uint8_t settings_read = 0x90, settings_write = 0x91, reset = 0x95, version = 0xA0,
                  device_id = 0xA1;
}
namespace keypad {
constexpr uint8_t clear_buffer = 1, count = 2, next_key = 3, key_in = 4, scan = 5, averages = 10,
                  deltas = 11, settings_reset = 20, sleep = 21;
}
namespace display {
constexpr uint8_t reset = 30, instruction = 31, data = 32, backlight = 36, contrast = 37, mode = 38;
}

constexpr uint8_t erased = 0xFF;     // a settings cell never written
// The same value as erased, so a program that reads 0xFF cannot tell a cell never written from an
// empty reply.
constexpr uint8_t idle_line = 0xFF;  // read when the module has nothing to say

// How long the module needs after each slow command before the next
// transaction; a text's 5 ms a character is the pause checker's.
constexpr Nanos clear_buffer_pause = us(250);
constexpr Nanos reset_pause = ms(1);
constexpr Nanos display_reset_pause = ms(350);
constexpr Nanos clear_home_pause = ms(30);
constexpr Nanos cgram_pause = us(30);  // after a CGRAM address and each pattern byte

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// Transactions in words, as the report names them.
std::string describe_send(uint8_t byte) { return "[" + hex(byte) + "]"; }

// The command is in decimal and the value in hex: 31 and 1 give [31, 0x01].
std::string describe_write(uint8_t command, uint8_t value) {
    return "[" + std::to_string(command) + ", " + hex(value) + "]";
}

}  // namespace

std::array<uint8_t, 256> Module::default_settings() {
    std::array<uint8_t, 256> memory;
    memory.fill(erased);
    using namespace keypad_setting;
    // Takes two cells, so the address can be at most 254. 500 is 0x01F4 and is stored as 0x01,
    // 0xF4; trigger_setting() joins its two cells in the same order.
    const auto put16 = [&](uint8_t address, uint16_t value) {
        memory[address] = static_cast<uint8_t>(value >> 8);  // high byte first
        memory[address + 1] = static_cast<uint8_t>(value);
    };
    put16(trigger, 100);
    memory[hyst] = 10;
    memory[key_ptr] = 0;
    memory[key_size] = 8;
    memory[debounce] = 3;
    put16(repeat, 500);
    memory[timebase] = 10;
    memory[default_bl] = 128;
    return memory;
}

// backlight_ is read from settings_, so settings_ must be declared before it in the class: members
// are initialised in the order of declaration.
Module::Module()
    : settings_(default_settings()), backlight_(settings_[keypad_setting::default_bl]) {}

void Module::set_readings(const Readings &averages, const Readings &deltas) {
    channels_.set_resting(averages, deltas);
}

void Module::press_at(uint8_t code, Nanos at) {
    // Keeps timed_keys_ sorted by time, as advance() needs to stop at the first key not yet due. A
    // key for a moment already in the list goes after those there, so keys of one moment keep
    // their order.
    const auto later = std::upper_bound(timed_keys_.begin(), timed_keys_.end(), at,
                                        [](Nanos t, const TimedKey &k) { return t < k.at; });
    timed_keys_.insert(later, {code, at});
}

uint16_t Module::trigger_setting() const {
    return static_cast<uint16_t>(settings_[keypad_setting::trigger] << 8 |
                                 settings_[keypad_setting::trigger + 1]);
}

void Module::advance(Nanos now) {
    std::vector<TimedKey> due;
    auto key = timed_keys_.begin();
    while (key != timed_keys_.end() && key->at <= now) due.push_back(*key++);
    timed_keys_.erase(timed_keys_.begin(), key);
    using namespace keypad_setting;
    // The settings are read afresh on each call. As arriving() calls this before the command acts,
    // a settings write does not affect the scans up to its own moment.
    channels_.scan_until(
        now, {trigger_setting(), settings_[hyst], settings_[debounce], settings_[timebase]}, due);
    // Keys are queued in order of time, not of arrival in due; the stable sort leaves those of the
    // same moment in the order they have there.
    std::stable_sort(due.begin(), due.end(),
                     [](const TimedKey &a, const TimedKey &b) { return a.at < b.at; });
    for (const TimedKey &k : due) keys_.push_back(k.code);
}

void Module::note(const std::string &what) { not_understood_.push_back(what); }

// Has to run before the command acts: the key commands then see the keys due by now, and the sleep
// command sets asleep_ after it is cleared here, so the sleep lasts until the next transaction.
void Module::arriving(Nanos now, const std::string &what, bool text_data) {
    ++transactions_;
    last_ = what;
    advance(now);
    pauses_.arriving(now, what, text_data);
    asleep_ = false;  // any bus activity wakes it
}

void Module::send_byte(uint8_t byte, Nanos now) {
    arriving(now, "send byte " + describe_send(byte));
    // The settings commands take their address and value as further one-byte
    // writes; only the command before tells them from commands.
    switch (expect_) {
        case Expect::read_address:
            reply_ = {settings_[byte]};
            expect_ = Expect::command;
            return;
        case Expect::write_address:
            settings_address_ = byte;
            expect_ = Expect::write_value;
            return;
        case Expect::write_value:
            settings_[settings_address_] = byte;
            expect_ = Expect::command;
            return;
        case Expect::command:
            one_byte_command(byte, now);
            return;
    }
}

void Module::one_byte_command(uint8_t command, Nanos now) {
    reply_.clear();
    command_ = command;
    switch (command) {
        case keypad::clear_buffer:
            keys_.clear();
            pauses_.require(now, clear_buffer_pause, "key buffer clear " + describe_send(command));
            break;
        case keypad::count:
            reply_ = {static_cast<uint8_t>(std::min<size_t>(keys_.size(), 255))};
            break;
        case keypad::next_key:
            if (keys_.empty()) {
                reply_ = {0};
            } else {
                reply_ = {keys_.front()};
                keys_.pop_front();
            }
            break;
        case keypad::scan:
            reply_ = {touched_channels(now)};
            break;
        case keypad::averages:
            reply_readings(averages_at(now));
            break;
        case keypad::deltas:
            reply_readings(deltas_at(now));
            break;
        case keypad::settings_reset:
            settings_ = default_settings();
            break;
        case keypad::sleep:
            asleep_ = true;
            break;
        case common::settings_read:
            expect_ = Expect::read_address;
            break;
        case common::settings_write:
            expect_ = Expect::write_address;
            break;
        case common::reset:
            reset(now);
            break;
        case common::version:
            reply_ = {version_[0], version_[1]};
            break;
        case common::device_id:
            reply_ = {static_cast<uint8_t>(id_ >> 8), static_cast<uint8_t>(id_)};
            break;
        case display::reset:
            display_.initialise();
            pauses_.require(now, display_reset_pause, "display reset " + describe_send(command));
            break;
        default:
            note("send byte " + describe_send(command) + ": no such one-byte command");
    }
}

void Module::write_byte_data(uint8_t command, uint8_t value, Nanos now) {
    const bool text = command == display::data && !display_.addressing_cgram();
    arriving(now, "write byte data " + describe_write(command, value), text);
    // A two-byte write is always a command of its own; it ends a settings
    // exchange that was left half done. The display's empty instruction does
    // nothing else, which makes it the way to end one on purpose.
    const bool ends_exchange = command == display::instruction && value == 0x00;
    if (expect_ != Expect::command && !ends_exchange)
        note("write byte data " + describe_write(command, value) +
             " in the middle of a settings memory exchange");
    expect_ = Expect::command;
    reply_.clear();
    command_ = command;
    switch (command) {
        case keypad::key_in:
            keypad_value_ = value;
            reply_ = {touched_channels(now)};
            break;
        case display::instruction:
            display_.instruction(value);
            if (Hd44780::is_clear(value) || Hd44780::is_home(value))
                pauses_.require(
                    now, clear_home_pause,
                    std::string(Hd44780::is_clear(value) ? "display clear" : "display home") + " " +
                        describe_write(command, value));
            else if (Hd44780::is_set_cgram_address(value))
                pauses_.require(now, cgram_pause,
                                "CGRAM address " + describe_write(command, value));
            break;
        case display::data:
            if (text) {
                display_.data(value);
                pauses_.text_character(now);
            } else {
                display_.data(value);
                pauses_.require(now, cgram_pause, "pattern byte " + describe_write(command, value));
            }
            break;
        case display::backlight:
            backlight_ = value;
            break;
        case display::contrast:
            contrast_ = value;
            break;
        case display::mode:
            mode_ = value;
            break;
        default:
            note("write byte data " + describe_write(command, value) +
                 ": no such two-byte command");
    }
}

uint8_t Module::receive_byte(Nanos now) {
    arriving(now, "receive byte");
    // Reading past the end is no error: after the version command two reads give its bytes and a
    // third gives 0xFF.
    if (reply_.empty()) return idle_line;
    const uint8_t byte = reply_.front();
    reply_.pop_front();
    return byte;
}

// Appends to reply_, so it relies on one_byte_command() having emptied it. A value of 300 (0x012C)
// goes out as 0x01, 0x2C.
void Module::reply_readings(const Readings &values) {
    for (const uint16_t value : values) {
        reply_.push_back(static_cast<uint8_t>(value >> 8));  // high byte first
        reply_.push_back(static_cast<uint8_t>(value));
    }
}

// A channel counts as touched when its delta is above the trigger setting.
uint8_t Module::touched_channels(Nanos now) const {
    const Readings deltas = deltas_at(now);
    uint8_t mask = 0;
    // Bit i stands for channel i: channels 0 and 2 touched give 5. With the trigger at 100, a
    // delta of 100 does not count and 101 does.
    for (int i = 0; i < channels; ++i)
        if (deltas[i] > trigger_setting()) mask |= static_cast<uint8_t>(1u << i);
    return mask;
}

// The settings memory survives, so a default_bl the program has written takes effect here.
// Contrast, mode and the key_in value also stay.
void Module::reset(Nanos now) {
    keys_.clear();
    reply_.clear();
    display_.initialise();
    backlight_ = settings_[keypad_setting::default_bl];
    pauses_.require(now, reset_pause, "module reset " + describe_send(common::reset));
}

void Module::power_cycle(Nanos off, Nanos on, uint64_t noise) {
    advance(off);
    // Keys the panel would have decoded while off never reach the buffer.
    advance(on);
    keys_.clear();
    reply_.clear();
    expect_ = Expect::command;
    asleep_ = false;
    Hd44780::State display = display_.state();
    for (uint8_t &row : display.cgram) {
        noise = noise * 6364136223846793005ull + 1442695040888963407ull;
        row = static_cast<uint8_t>(noise >> 56);
    }
    display_.restore(display);
    display_.initialise();
    backlight_ = settings_[keypad_setting::default_bl];
    contrast_ = power_on_contrast;
    mode_ = 0;
    keypad_value_ = 0;
}

// Pending replies, a half done settings exchange, timed keys and sleep are not part of the state;
// restore() leaves them as they are in the module it is called on.
Module::State Module::state() const {
    return {display_.state(), settings_, keys_, backlight_, contrast_, mode_, keypad_value_};
}

void Module::restore(const State &state) {
    display_.restore(state.display);
    settings_ = state.settings;
    keys_ = state.keys;
    backlight_ = state.backlight;
    contrast_ = state.contrast;
    mode_ = state.mode;
    keypad_value_ = state.keypad_value;
}

}  // namespace emu
