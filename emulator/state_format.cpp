// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The state file's lines written and read back.
#include "emulator/state_format.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace emu {

namespace {

// Constants, not strings built at start-up: a state may be written while
// other files' static objects are being made.
constexpr std::string_view magic = "zentak-emulated-module 1";
// Differs from magic at the "s", so neither heading is a prefix of the other and a file of one
// kind cannot pass for the other.
constexpr std::string_view several_magic = "zentak-emulated-modules 1";

// Two digits a byte, with the leading zero kept (5 becomes "05"), because parse_hex_bytes accepts
// only exactly 2 * n digits. The buffer holds the two digits and the terminating null.
std::string hex_bytes(const uint8_t *bytes, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes are stored as they are read, so a bad digit halfway leaves the earlier ones changed;
// parse_state then drops the whole state. For "3f" the digits 3 and 15 give 3 << 4 | 15 = 63.
bool parse_hex_bytes(const std::string &text, uint8_t *bytes, size_t n) {
    if (text.size() != 2 * n) return false;
    for (size_t i = 0; i < n; ++i) {
        const int high = hex_digit(text[2 * i]), low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// The numbers of a line, each within [0, max], and nothing else on it.
bool parse_numbers(std::istringstream &words, std::vector<long> &numbers, size_t count, long max) {
    numbers.clear();
    long value = 0;
    while (numbers.size() < count && words >> value) {
        if (value < 0 || value > max) return false;
        numbers.push_back(value);
    }
    // Any word left over fails the line. This also catches a last number with a tail: from "5x"
    // the loop takes 5, and "x" is still there to be read. With a count of 0 the loop reads
    // nothing, but this check still runs.
    std::string rest;
    return numbers.size() == count && !(words >> rest);
}

// Reads the rest of one line, after its key, into the part of the state it names. False means the
// line is malformed, and the state may then be partly filled; a key not handled here is accepted
// and ignored.
bool parse_line(const std::string &key, std::istringstream &words, Module::State &state) {
    Hd44780::State &lcd = state.display;
    std::vector<long> n;
    if (key == "ddram0" || key == "ddram1" || key == "cgram" || key == "settings") {
        std::string hex, rest;
        if (!(words >> hex) || words >> rest) return false;
        if (key == "cgram") return parse_hex_bytes(hex, lcd.cgram.data(), lcd.cgram.size());
        if (key == "settings")
            return parse_hex_bytes(hex, state.settings.data(), state.settings.size());
        return parse_hex_bytes(hex, lcd.ddram[key == "ddram1"].data(), Hd44780::line_length);
    }
    if (key == "lcd") {
        // The numbers come in the order format_state writes them, so the two must change together.
        // The count is checked first, which makes n[0] and n[7] safe to index; the shift must stay
        // below the line length, and n[1] to n[6] are flags of 0 or 1.
        if (!parse_numbers(words, n, 9, 255) || n[0] > hd44780::ddram_address ||
            n[7] >= Hd44780::line_length)
            return false;
        for (int flag = 1; flag <= 6; ++flag)
            if (n[flag] > 1) return false;
        lcd.address = static_cast<uint8_t>(n[0]);
        lcd.cgram_selected = n[1];
        lcd.increment = n[2];
        lcd.entry_shift = n[3];
        lcd.display_on = n[4];
        lcd.cursor_on = n[5];
        lcd.blink_on = n[6];
        lcd.shift = static_cast<int>(n[7]);
        lcd.function = static_cast<uint8_t>(n[8]);
        return true;
    }
    if (key == "keys") {
        long count = -1;
        // The count is bounded before it becomes a size_t, where a negative one would turn huge.
        // "keys 2 13 27" gives two codes, "keys 2 13" fails, and "keys 0" is an empty buffer.
        if (!(words >> count) || count < 0 || count > 255) return false;
        if (!parse_numbers(words, n, static_cast<size_t>(count), 255)) return false;
        state.keys.assign(n.begin(), n.end());
        return true;
    }
    if (key == "values") {
        if (!parse_numbers(words, n, 4, 255)) return false;
        state.backlight = static_cast<uint8_t>(n[0]);
        state.contrast = static_cast<uint8_t>(n[1]);
        state.mode = static_cast<uint8_t>(n[2]);
        state.keypad_value = static_cast<uint8_t>(n[3]);
        return true;
    }
    return true;  // a later version's line
}

}  // namespace

// The int() casts matter: a uint8_t sent to a stream is written as a character, not as a number.
std::string format_state(const Module::State &state) {
    const Hd44780::State &lcd = state.display;
    std::ostringstream out;
    out << magic << '\n'
        << "ddram0 " << hex_bytes(lcd.ddram[0].data(), Hd44780::line_length) << '\n'
        << "ddram1 " << hex_bytes(lcd.ddram[1].data(), Hd44780::line_length) << '\n'
        << "cgram " << hex_bytes(lcd.cgram.data(), lcd.cgram.size()) << '\n'
        << "lcd " << int(lcd.address) << ' ' << lcd.cgram_selected << ' ' << lcd.increment << ' '
        << lcd.entry_shift << ' ' << lcd.display_on << ' ' << lcd.cursor_on << ' ' << lcd.blink_on
        << ' ' << lcd.shift << ' ' << int(lcd.function) << '\n'
        << "settings " << hex_bytes(state.settings.data(), state.settings.size()) << '\n'
        << "keys " << state.keys.size();
    for (const uint8_t code : state.keys) out << ' ' << int(code);
    out << "\nvalues " << int(state.backlight) << ' ' << int(state.contrast) << ' '
        << int(state.mode) << ' ' << int(state.keypad_value) << '\n';
    return out.str();
}

std::optional<Module::State> parse_state(const std::string &text, std::string &error) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != magic) {
        error = "it does not begin with \"" + std::string(magic) + "\"";
        return std::nullopt;
    }
    Module::State state;
    // The lines a state must have, each marked once read. A key added to parse_line but not here
    // would be neither required nor refused when repeated.
    std::map<std::string, bool> seen{{"ddram0", false}, {"ddram1", false},   {"cgram", false},
                                     {"lcd", false},    {"settings", false}, {"keys", false},
                                     {"values", false}};
    for (int number = 2; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        const auto known = seen.find(key);
        if (known != seen.end() && known->second) {
            error = "line " + std::to_string(number) + " gives \"" + key + "\" a second time";
            return std::nullopt;
        }
        if (!parse_line(key, words, state)) {
            error = "line " + std::to_string(number) + " (\"" + key + "\") is not as written";
            return std::nullopt;
        }
        if (known != seen.end()) known->second = true;
    }
    // Lines may come in any order, so a missing one is known only at the end. The map is sorted,
    // so with several missing the alphabetically first is named.
    for (const auto &[key, found] : seen)
        if (!found) {
            error = "it has no \"" + key + "\" line";
            return std::nullopt;
        }
    return state;
}

bool holds_several(const std::string &text) {
    // The size must exceed the heading's, so that the character after it exists to be compared
    // with the newline.
    return text.size() > several_magic.size() &&
           text.compare(0, several_magic.size(), several_magic) == 0 &&
           text[several_magic.size()] == '\n';
}

std::string format_states(const std::vector<PlacedState> &states) {
    std::string out = std::string(several_magic) + "\n";
    char heading[48];
    for (const PlacedState &p : states) {
        // The heading is followed by a complete single-module text with its own magic line, which
        // lets parse_states hand each section to parse_state unchanged.
        std::snprintf(heading, sizeof heading, "module %d 0x%02x\n", p.bus, p.address);
        out += heading + format_state(p.state);
    }
    return out;
}

// Works in two passes: first the text is split at its "module" lines and the headings are checked,
// then each section goes through parse_state. One bad section refuses the whole file; a heading
// with no modules after it gives an empty list, not an error.
std::optional<std::vector<PlacedState>> parse_states(const std::string &text, std::string &error) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != several_magic) {
        error = "it does not begin with \"" + std::string(several_magic) + "\"";
        return std::nullopt;
    }
    struct Section {
        int bus;
        uint8_t address;
        int line;
        std::string text;
    };
    std::vector<Section> sections;
    for (int number = 2; std::getline(lines, line); ++number) {
        // A match at position 0 is a prefix test. The sections' own magic lines contain "module"
        // too, but not at the start, so they stay in the section.
        if (line.rfind("module ", 0) != 0) {
            if (sections.empty()) {
                error = "line " + std::to_string(number) + " comes before any \"module\" line";
                return std::nullopt;
            }
            sections.back().text += line + "\n";
            continue;
        }
        std::istringstream words(line.substr(7));
        std::string bus_text, address_text, rest;
        char *end = nullptr;
        long bus = -1, address = -1;
        if (words >> bus_text >> address_text && !(words >> rest)) {
            // The bus is decimal, but base 0 lets the address be hex or decimal: "0x3c" and "60"
            // are the same. A number with a tail or out of range becomes -1 and is refused below;
            // the bus limit also keeps the later cast to int exact.
            bus = std::strtol(bus_text.c_str(), &end, 10);
            if (*end != '\0' || bus < 0 || bus > 0xFFFFF) bus = -1;
            address = std::strtol(address_text.c_str(), &end, 0);
            if (*end != '\0' || address < 0x03 || address > 0x77) address = -1;
        }
        if (bus < 0 || address < 0) {
            error = "line " + std::to_string(number) + " is not \"module BUS ADDRESS\"";
            return std::nullopt;
        }
        // Compares the parsed numbers, so "module 1 60" repeats "module 1 0x3c".
        for (const Section &s : sections)
            if (s.bus == bus && s.address == address) {
                error = "line " + std::to_string(number) + " gives module " + line.substr(7) +
                        " a second time";
                return std::nullopt;
            }
        sections.push_back({static_cast<int>(bus), static_cast<uint8_t>(address), number, ""});
    }
    std::vector<PlacedState> states;
    for (const Section &s : sections) {
        std::string why;
        const std::optional<Module::State> state = parse_state(s.text, why);
        if (!state) {
            error = "the module of line " + std::to_string(s.line) + ": " + why;
            return std::nullopt;
        }
        states.push_back({s.bus, s.address, *state});
    }
    return states;
}

}  // namespace emu
