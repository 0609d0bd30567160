// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The display commands: print, clear, backlight, contrast, mode, char, and
// the module's reset.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/zentak/commands.h"
#include "tools/zentak/several.h"
#include "zentak/charrom.h"
#include "zentak/display_text.h"
#include "zentak/zentak.h"

namespace cli {

namespace {

// Carries out the commands that write to the display or reset the module. Each one checks its
// operands completely before a Session opens the bus, so a usage error changes nothing on the
// module. The operation then runs between begin() and check(), which turns a failed transaction
// into an error naming what was being done. print, clear and backlight go through on_each(), which
// repeats this for each module that the context names; the others open one Session.
constexpr int display_rows = 2;
constexpr int display_columns = 16;

// The operands after the command's options (only --help), exactly `count`.
char **exact_operands(const char *name, int argc, char **argv, int count) {
    const Command &command = *find_command(name);
    // Any option that is not global is refused by the parser, so the handler has nothing to do.
    const int first = parse_command_options(command, argc, argv, {}, [](int, const char *) {});
    if (argc - first != count)
        fail(exit_usage, "%s takes %s; zentak help %s", name,
             count == 0 ? "no arguments" : command.synopsis, name);
    return argv + first;
}

// "U+00E9 (é)" for a warning.
std::string describe(char32_t c) {
    char code[16];
    // Pads to at least four hex digits: 0xE9 gives "U+00E9", 0x1F600 gives "U+1F600".
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    std::string text = code;
    if (c == U'\n') return text + " (a line break)";
    // Control characters (below 0x20, and 0x7F to 0x9F) and U+FFFD are named by their code alone,
    // since printing them would show nothing useful or disturb the terminal.
    if (c >= 0x20 && c != 0xFFFD && !(c >= 0x7F && c < 0xA0)) {
        std::string utf8;
        // Encodes the character as UTF-8, six bits to each byte after the first. For U+00E9 the
        // two-byte case applies: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits are 0x29,
        // giving 0xA9.
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        text += " (" + utf8 + ")";
    }
    return text;
}

int set_byte(const Context &context, int argc, char **argv, const char *name, const char *doing,
             void (*operation)(int, uint8_t)) {
    char **operands = exact_operands(name, argc, argv, 1);
    // The range check is what makes the cast to one byte lossless, and it comes before the
    // Session, so a wrong number never reaches the bus.
    const auto value = static_cast<uint8_t>(parse_number(operands[0], 0, 255, name));
    Session session(context);
    session.begin();
    operation(session.handle(), value);
    session.check(doing);
    return exit_ok;
}

int single_operation(const Context &context, int argc, char **argv, const char *name,
                     const char *doing, void (*operation)(int)) {
    exact_operands(name, argc, argv, 0);
    Session session(context);
    session.begin();
    operation(session.handle());
    session.check(doing);
    return exit_ok;
}

// One operation on each module the context names.
int on_each(const Context &context, const char *doing, const std::function<void(int)> &operation) {
    // Each module gets a Session of its own, released when the lambda returns, and its own begin()
    // and check(), so an error is put down to the right module. The ModuleOutput stays empty
    // because these commands have no result to show.
    return run_for_modules(context, [&](const Context &one) {
        Session session(one);
        session.begin();
        operation(session.handle());
        session.check(doing);
        return ModuleOutput{};
    });
}

// One pattern row: five of '.' and '#', or a number 0 to 31.
uint8_t parse_row(const char *text, int row) {
    char what[16];
    std::snprintf(what, sizeof what, "row %d", row);
    if (std::strlen(text) == 5 && std::strspn(text, ".#") == 5) {
        uint8_t bits = 0;
        // Each dot shifts the earlier ones left, so the first ends up as bit 4: ".#..#" becomes
        // binary 01001, which is 9.
        for (int i = 0; i < 5; ++i) bits = static_cast<uint8_t>(bits << 1 | (text[i] == '#'));
        return bits;
    }
    // Only dots and hashes, but not five of them, such as "##" or an empty text: refused here with
    // a message about dots, where parse_number() would complain about a number. "12" passes on to
    // it.
    if (std::strspn(text, ".#") == std::strlen(text))
        fail(exit_usage, "%s \"%s\" is not five dots: give five of . and #, or a number 0 to 31",
             what, text);
    return static_cast<uint8_t>(parse_number(text, 0, 31, what));
}

}  // namespace

int run_print(const Context &context, int argc, char **argv) {
    const Command &command = *find_command("print");
    int row = 1, column = 1;
    bool clear = true, raw = false, wrap = false;
    const Option options[] = {
        {"row", 'r', "R"}, {"column", 'c', "C"}, {"no-clear", 'n'}, {"raw", 'R'}, {"wrap", 'w'}};
    const int first =
        parse_command_options(command, argc, argv, options, [&](int key, const char *value) {
            if (key == 'r') row = static_cast<int>(parse_number(value, 1, display_rows, "--row"));
            if (key == 'c')
                column = static_cast<int>(parse_number(value, 1, display_columns, "--column"));
            if (key == 'n') clear = false;
            if (key == 'R') raw = true;
            if (key == 'w') wrap = true;
        });
    if (argc - first != 1)
        fail(exit_usage, "print takes one TEXT (quote it when it has spaces); zentak help print");

    // Only what the display shows is sent: past its row a text would run on
    // into the other row, and a long one holds the module 5 ms a character.
    const zentak::rom::Area area{row,  column, display_rows,        display_columns,
                                 wrap, true,   require_rom(context)};
    const zentak::rom::Layout laid = raw ? zentak::rom::lay_out_codes(argv[first], area)
                                         : zentak::rom::lay_out(argv[first], area);
    if (row + static_cast<int>(laid.lines) - 1 > display_rows)
        fail(exit_usage, "the text has %zu lines from row %d, and the display has %d rows",
             laid.lines, row, display_rows);
    for (char32_t missing : laid.missing)
        warn("the display has no character for %s; it shows \"?\"", describe(missing).c_str());
    if (laid.cut > 0)
        warn("the text does not fit: the last %zu character%s not shown%s", laid.cut,
             laid.cut == 1 ? " is" : "s are", wrap ? "" : " (--wrap continues on the next row)");

    return on_each(context, "writing to the display", [&](int handle) {
        if (clear) lcd_clear(handle);
        for (size_t i = 0; i < laid.rows.size(); ++i) {
            // An empty line (text ending in a line break) sends nothing.
            if (laid.rows[i].empty()) continue;
            lcd_string(handle, row + static_cast<int>(i), i == 0 ? column : 1,
                       laid.rows[i].c_str());
        }
    });
}

int run_clear(const Context &context, int argc, char **argv) {
    exact_operands("clear", argc, argv, 0);
    return on_each(context, "clearing the display", lcd_clear);
}

int run_reset(const Context &context, int argc, char **argv) {
    return single_operation(context, argc, argv, "reset", "resetting the module", sv3_reset);
}

int run_backlight(const Context &context, int argc, char **argv) {
    char **operands = exact_operands("backlight", argc, argv, 1);
    const auto value = static_cast<uint8_t>(parse_number(operands[0], 0, 255, "backlight"));
    return on_each(context, "setting the backlight", [&](int handle) { lcd_bl(handle, value); });
}

int run_contrast(const Context &context, int argc, char **argv) {
    return set_byte(context, argc, argv, "contrast", "setting the contrast", lcd_contrast);
}

int run_mode(const Context &context, int argc, char **argv) {
    return set_byte(context, argc, argv, "mode", "setting the display mode", lcd_mode);
}

int run_char(const Context &context, int argc, char **argv) {
    char **operands = exact_operands("char", argc, argv, 9);
    const auto slot = static_cast<uint8_t>(parse_number(operands[0], 0, 7, "slot"));
    uint8_t pattern[8];
    // All eight rows are parsed before the Session opens, so a mistake in the last one does not
    // leave the character half loaded. Messages count the rows from 1, as the help does.
    for (int i = 0; i < 8; ++i) pattern[i] = parse_row(operands[1 + i], i + 1);
    Session session(context);
    session.begin();
    lcd_createChar(session.handle(), slot, pattern);
    session.check("loading the custom character");
    return exit_ok;
}

}  // namespace cli
