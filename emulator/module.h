// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The zentak module as its bus sees it: command decoding, the key buffer, the
// channel readings, the settings memory and the display behind its commands.
//
// It takes the three transaction shapes one call each, with the time each
// arrived, and answers as the module does. What to do with the address on
// the bus and with failures is Bus's (emulator/bus.h).
#ifndef ZENTAK_EMULATOR_MODULE_H
#define ZENTAK_EMULATOR_MODULE_H

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "emulator/channels.h"
#include "emulator/hd44780.h"
#include "emulator/pauses.h"

namespace emu {

class Module {
  public:
    static constexpr int channels = Channels::count;
    using Readings = Channels::Readings;

    Module();

    // The three transaction shapes.
    void send_byte(uint8_t byte, Nanos now);
    void write_byte_data(uint8_t command, uint8_t value, Nanos now);
    uint8_t receive_byte(Nanos now);

    // The command byte of the exchange a transaction belongs to, before it
    // is taken: a one-byte write is a command of its own unless the settings
    // memory waits for an argument; a read belongs to the last command.
    uint8_t command_of_send(uint8_t byte) const {
        return expect_ == Expect::command ? byte : command_;
    }
    uint8_t command_of_read() const { return command_; }
    // The next byte a read would give, 0 when there is none.
    uint8_t reply_waiting() const { return reply_.empty() ? 0 : reply_.front(); }

    // The power lost at off and back at on: the module as after power-on,
    // with its display set up by its own initialisation, the custom
    // character memory holding what RAM holds at power-on (drawn from
    // noise), the backlight at its default setting, contrast and mode at
    // theirs, the key buffer empty and no key decoded while off. The
    // settings memory is non-volatile and stays.
    void power_cycle(Nanos off, Nanos on, uint64_t noise);

    // Set-up of what the module's firmware and sensors would supply.
    void set_version(uint8_t major, uint8_t minor) { version_ = {major, minor}; }
    void set_id(uint16_t id) { id_ = id; }
    void set_readings(const Readings &averages, const Readings &deltas);
    void press(uint8_t code) { keys_.push_back(code); }  // decoded and waiting
    void press_at(uint8_t code, Nanos at);               // decoded during the run

    // A finger on a sensing channel (emulator/channels.h): while it lasts,
    // the channel's delta rises and its average dips a little, as a real
    // touch moves them; the module decodes key code N from channel N with
    // its keypad settings.
    using Touch = emu::Touch;
    void touch(const Touch &t) { channels_.touch(t); }
    // The panel behind the channels: noise, drift, touch strength, crosstalk.
    Channels &sensing() { return channels_; }
    const Channels &sensing() const { return channels_; }
    // The readings as the module would give them at that time.
    Readings averages_at(Nanos now) const { return channels_.averages_at(now); }
    Readings deltas_at(Nanos now) const { return channels_.deltas_at(now); }
    // Moves keys decoded by this time into the buffer (each transaction does).
    void advance(Nanos now);

    // What it holds.
    const Hd44780 &display() const { return display_; }
    void set_rom(zentak::rom::Rom rom) { display_.set_rom(rom); }
    const std::deque<uint8_t> &keys() const { return keys_; }
    const std::vector<TimedKey> &keys_to_come() const { return timed_keys_; }
    // What the last transaction was, in words (for the live view).
    const std::string &last_transaction() const { return last_; }
    uint16_t trigger_setting() const;
    uint8_t setting(uint8_t address) const { return settings_[address]; }
    const Readings &averages() const { return channels_.resting_averages(); }
    const Readings &deltas() const { return channels_.resting_deltas(); }
    std::array<uint8_t, 2> version() const { return version_; }
    uint16_t id() const { return id_; }
    uint8_t backlight() const { return backlight_; }
    uint8_t contrast() const { return contrast_; }
    uint8_t mode() const { return mode_; }
    uint8_t keypad_value() const { return keypad_value_; }  // command 4's argument
    bool asleep() const { return asleep_; }
    uint64_t transactions() const { return transactions_; }
    const std::vector<PauseViolation> &pause_violations() const { return pauses_.violations(); }
    // Transactions the module could not make sense of, in words.
    const std::vector<std::string> &not_understood() const { return not_understood_; }
    void note(const std::string &what);

    // The state a real module keeps while powered: display, settings memory,
    // key buffer, backlight, contrast and mode. Not the firmware constants,
    // the readings or this run's record. Kept in the state file
    // (emulator/state_format.h).
    struct State {
        Hd44780::State display;
        std::array<uint8_t, 256> settings{};
        std::deque<uint8_t> keys;
        uint8_t backlight = 0, contrast = 0, mode = 0, keypad_value = 0;
    };
    State state() const;
    void restore(const State &state);

    // The settings memory as it leaves the factory (and after command 20).
    static std::array<uint8_t, 256> default_settings();

  private:
    enum class Expect { command, read_address, write_address, write_value };

    void arriving(Nanos now, const std::string &what, bool text_data = false);
    void one_byte_command(uint8_t command, Nanos now);
    void reply_readings(const Readings &values);
    uint8_t touched_channels(Nanos now) const;
    void reset(Nanos now);

    Hd44780 display_;
    PauseChecker pauses_;
    std::deque<uint8_t> keys_;
    std::vector<TimedKey> timed_keys_;  // in time order
    Channels channels_;
    std::string last_;
    std::deque<uint8_t> reply_;
    std::array<uint8_t, 256> settings_;
    std::array<uint8_t, 2> version_{1, 0};
    uint16_t id_ = 0x2d01;
    static constexpr uint8_t power_on_contrast = 40;
    uint8_t backlight_, contrast_ = power_on_contrast, mode_ = 0, keypad_value_ = 0;
    Expect expect_ = Expect::command;
    uint8_t settings_address_ = 0;
    uint8_t command_ = 0;  // of the exchange under way
    bool asleep_ = false;
    uint64_t transactions_ = 0;
    std::vector<std::string> not_understood_;
};

// Settings addresses of the keypad, as the module reads them.
namespace keypad_setting {
constexpr uint8_t trigger = 18, hyst = 20, key_ptr = 21, key_size = 22, debounce = 23, repeat = 24,
                  timebase = 26, default_bl = 27;
}

}  // namespace emu

#endif
