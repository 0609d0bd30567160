// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The daemons' key map: which input key each of the module's key codes
// becomes. Its text form is one "CODE KEY_NAME" a line, with # comments.
#ifndef ZENTAK_DAEMON_KEYMAP_H
#define ZENTAK_DAEMON_KEYMAP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentak::daemon {

class Keymap {
  public:
    static constexpr int unmapped = -1;

    Keymap() { keys_.fill(unmapped); }  // nothing mapped
    // Codes 1 to 8 (the eight channels) as KEY_1 to KEY_8: the digit on
    // screen is the code the module sent, whatever the keypad's layout.
    static Keymap builtin();

    // The input key (a Linux KEY_* or BTN_* code) for a module code, or unmapped.
    int key_for(uint8_t code) const { return keys_[code]; }
    // Every mapped input key once, in ascending order: what the device declares.
    std::vector<int> keys() const;
    void set(uint8_t code, int key) { keys_[code] = key; }

  private:
    std::array<int, 256> keys_;
};

// Far more than a map of every code with comments takes; a longer file or
// line is no key map.
constexpr size_t max_keymap_size = 64 * 1024;
constexpr size_t max_keymap_line = 1024;

// Parses the text of a key map. On a mistake returns nothing and sets error
// to "NAME:LINE: what is wrong", NAME being what the text is called in messages.
std::optional<Keymap> parse_keymap(std::string_view text, const std::string &name,
                                   std::string &error);

// Reads and parses the file at path; a file that cannot be read is an error too.
std::optional<Keymap> load_keymap(const std::string &path, std::string &error);

// The key's name as libevdev knows it ("KEY_ENTER"), or "?" for none.
const char *key_name(int key);

}  // namespace zentak::daemon

#endif
