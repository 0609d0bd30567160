// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/report.h"

#include <cstdio>
#include <sstream>

#include "zentak/charrom.h"

namespace emu {

namespace {

constexpr int custom_codes = 16;  // 0-7, and 8-15 again

bool is_custom(uint8_t code) { return code < custom_codes; }
int slot_of(uint8_t code) { return code % Hd44780::pattern_slots; }

std::string milliseconds(Nanos t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", t / 1e6);
    return text;
}

std::string seconds(Nanos t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", t / 1e9);
    return text;
}

uint16_t setting16(const Module &m, uint8_t address) {
    return static_cast<uint16_t>(m.setting(address) << 8 | m.setting(address + 1));
}

// What the injected faults did, a line each kind that came into play.
std::string faults_said(const FaultCounts &f) {
    std::string text;
    if (f.errors() != 0) {
        text += "injected errors:";
        const std::pair<const char *, uint64_t> kinds[] = {{"ENXIO", f.enxio},
                                                           {"EREMOTEIO", f.eremoteio},
                                                           {"EIO", f.eio},
                                                           {"ETIMEDOUT", f.etimedout}};
        const char *separator = " ";
        for (const auto &[name, n] : kinds)
            if (n != 0) {
                text += separator + std::string(name) + " " + std::to_string(n);
                separator = ", ";
            }
        text += "; " + std::to_string(f.taken) + " after the module had taken the transaction\n";
    }
    if (f.keys_lost != 0)
        text += "key codes lost: " + std::to_string(f.keys_lost) +
                " (handed out in a reply that failed)\n";
    if (f.power_cuts_given)
        text += "power cuts: " + std::to_string(f.power_cuts) + ", " + std::to_string(f.powerless) +
                " transactions while the power was off\n";
    if (f.slow != 0)
        text += "slow replies: " + std::to_string(f.slow) + ", " +
                std::to_string(f.slow_timed_out) + " past the adapter's timeout (ETIMEDOUT)\n";
    if (f.stuck != 0)
        text += "stuck bus: " + std::to_string(f.stuck) +
                " transactions timed out (ETIMEDOUT), every address\n";
    return text;
}

}  // namespace

std::string shown_as(uint8_t code, zentak::rom::Rom rom) {
    if (!is_custom(code)) return zentak::rom::to_utf8(code, rom);
    const char *circled[] = {"⓪", "①", "②", "③", "④", "⑤", "⑥", "⑦"};
    return circled[slot_of(code)];
}

std::string display_lines(const Hd44780 &display) {
    std::string out;
    for (int row = 0; row < Hd44780::rows; ++row) {
        out += '|';
        for (int column = 0; column < Hd44780::visible_columns; ++column)
            out += display.display_on() ? shown_as(display.visible_code(row, column), display.rom())
                                        : " ";
        out += "|\n";
    }
    return out;
}

std::string patterns(const Hd44780 &display, unsigned slot_mask) {
    std::string out;
    std::string heading;
    for (int slot = 0; slot < Hd44780::pattern_slots; ++slot)
        if (slot_mask & (1u << slot)) heading += "slot " + std::to_string(slot) + "  ";
    if (heading.empty()) return out;
    while (heading.back() == ' ') heading.pop_back();
    out += "  " + heading + "\n";
    for (int row = 0; row < 8; ++row) {
        out += "  ";
        for (int slot = 0; slot < Hd44780::pattern_slots; ++slot) {
            if (!(slot_mask & (1u << slot))) continue;
            const uint8_t bits = display.pattern(slot)[row];
            for (int dot = 4; dot >= 0; --dot) out += (bits >> dot) & 1 ? '#' : '.';
            out += "   ";
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
    }
    return out;
}

std::string state_line(const Module &m) {
    const Hd44780 &d = m.display();
    static const char hex[] = "0123456789abcdef";
    std::string out = "rows=";
    const auto put = [&](uint8_t byte) {
        out += hex[byte >> 4];
        out += hex[byte & 15];
    };
    for (int row = 0; row < Hd44780::rows; ++row)
        for (int column = 0; column < Hd44780::visible_columns; ++column)
            put(d.visible_code(row, column));
    out += " cgram=";
    for (const uint8_t byte : d.state().cgram) put(byte);
    char line[160];
    std::snprintf(
        line, sizeof line,
        " display=%s cursor=%s blink=%s address=%s:0x%02x backlight=%d contrast=%d mode=%d",
        d.display_on() ? "on" : "off", d.cursor_on() ? "on" : "off", d.blink_on() ? "on" : "off",
        d.addressing_cgram() ? "cgram" : "ddram", d.address_counter(), m.backlight(), m.contrast(),
        m.mode());
    return out + line;
}

std::string report(const Module &m, const Bus::Counts &bus, Nanos run_end, int bus_number,
                   const std::string &unserved, bool name_bus, bool without_warning,
                   const FaultCounts &faults) {
    std::ostringstream out;
    char line[160];
    const Hd44780 &d = m.display();
    if (name_bus)
        std::snprintf(line, sizeof line,
                      "\n--- emulated zentak module at 0x%02x on /dev/i2c-%d ---\n", bus.address,
                      bus_number);
    else
        std::snprintf(line, sizeof line, "\n--- emulated zentak module at 0x%02x ---\n",
                      bus.address);
    out << line << display_lines(d);

    // Slots to draw: those in view, and any that hold a pattern.
    unsigned in_view = 0, loaded = 0;
    std::string specials;
    for (int row = 0; row < Hd44780::rows; ++row)
        for (int column = 0; column < Hd44780::visible_columns; ++column) {
            const uint8_t code = d.visible_code(row, column);
            if (is_custom(code)) in_view |= 1u << slot_of(code);
            // Beyond ASCII the ROM has its own characters; say which code each is.
            if (code < 0x20 || code >= 0x7E || code == 0x5C) {
                // (A02 draws 0x5C and 0x7E as ASCII does, but the list stays the
                // same for both ROMs, so that one reading of it serves.)
                std::snprintf(line, sizeof line, " row %d column %d: code 0x%02x ", row + 1,
                              column + 1, code);
                specials += line;
                specials += is_custom(code) ? "(custom slot " + std::to_string(slot_of(code)) + ")"
                                            : "(" + zentak::rom::to_utf8(code, d.rom()) + ")";
                specials += ',';
            }
        }
    for (int slot = 0; slot < Hd44780::pattern_slots; ++slot)
        for (const uint8_t bits : d.pattern(slot))
            if (bits) loaded |= 1u << slot;
    if (!specials.empty()) {
        specials.pop_back();
        out << "special characters:" << specials << '\n';
    }
    if (in_view | loaded) out << "custom patterns:\n" << patterns(d, in_view | loaded);

    std::snprintf(line, sizeof line,
                  "display %s, cursor %s, blink %s; entry %s%s; display shift %d; "
                  "address counter %s 0x%02x\n",
                  d.display_on() ? "on" : "off", d.cursor_on() ? "on" : "off",
                  d.blink_on() ? "on" : "off", d.increment() ? "increment" : "decrement",
                  d.entry_shift() ? " with display shift" : "", d.display_shift(),
                  d.addressing_cgram() ? "CGRAM" : "DDRAM", d.address_counter());
    out << line;
    if (!(d.function_set() & hd44780::two_lines))
        out << "function set 0x" << std::hex << int(d.function_set()) << std::dec
            << " asks for one line; the model keeps the two-line layout\n";
    std::snprintf(line, sizeof line, "backlight %d, contrast %d, mode %d\n", m.backlight(),
                  m.contrast(), m.mode());
    out << line;
    if (m.keypad_value() != 0) out << "keypad value (command 4) " << int(m.keypad_value()) << '\n';
    if (m.asleep()) out << "asleep (command 21)\n";

    out << "key buffer:";
    if (m.keys().empty()) out << " empty";
    for (const uint8_t code : m.keys()) out << ' ' << int(code);
    out << '\n';
    if (!m.keys_to_come().empty()) {
        out << "keys that never arrived (the run ended at " << seconds(run_end) << "):";
        for (const TimedKey &k : m.keys_to_come())
            out << ' ' << int(k.code) << '@' << seconds(k.at);
        out << '\n';
    }

    using namespace keypad_setting;
    std::snprintf(line, sizeof line,
                  "keypad settings: trigger %u, hyst %u, keyPtr %u, keySize %u, debounce %u, "
                  "repeat %u, timebase %u, defaultBL %u\n",
                  setting16(m, trigger), m.setting(hyst), m.setting(key_ptr), m.setting(key_size),
                  m.setting(debounce), setting16(m, repeat), m.setting(timebase),
                  m.setting(default_bl));
    out << line;

    out << "transactions: " << bus.attempted;
    if (bus.unanswered) out << ", " << bus.unanswered << " not answered";
    if (bus.other) out << "; " << bus.other << " to other addresses";
    out << '\n';
    out << faults_said(faults);

    if (m.pause_violations().empty()) {
        out << "pauses: all long enough\n";
    } else {
        out << "pauses too short: " << m.pause_violations().size() << '\n';
        for (const PauseViolation &v : m.pause_violations())
            out << "  " << v.next << " came " << milliseconds(v.gap) << " after " << v.after
                << " at " << milliseconds(v.at) << "; it needs " << milliseconds(v.needed) << '\n';
    }
    for (const std::string &what : m.not_understood()) out << "not understood: " << what << '\n';
    if (bus.attempted + bus.other == 0 && !without_warning)
        out << "warning: the program made no transaction on the emulated bus. A statically "
               "linked or setuid program cannot be served (the preload library that brings the "
               "emulated /dev/i2c-N does not reach it), nor one that opens another bus than "
               "/dev/i2c-"
            << bus_number << (unserved.empty() ? "" : ": " + unserved) << ".\n";
    return out.str();
}

}  // namespace emu
