// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak charmap: every code of the character ROM on the display, a page at
// a time, beside what each ROM shows for it, so that a user can tell which
// ROM the display has.
#include <time.h>

#include <cstdio>
#include <string>

#include "tools/zentak/commands.h"
#include "zentak/charrom.h"
#include "zentak/zentak.h"

namespace cli {
namespace {

// From 0x10 on: 0x00-0x0F are the custom characters, not the ROM's.
constexpr int first_code = 0x10;
constexpr int codes_a_row = 8;  // after the row's label, "E0 "
constexpr int codes_a_page = 2 * codes_a_row;
constexpr int pages = (256 - first_code) / codes_a_page;

std::string row_codes(int first) {
    std::string codes;
    for (int code = first; code < first + codes_a_row; ++code) codes += static_cast<char>(code);
    return codes;
}

std::string row_as(int first, zentak::rom::Rom rom) {
    std::string text;
    for (int code = first; code < first + codes_a_row; ++code)
        text += zentak::rom::to_utf8(static_cast<uint8_t>(code), rom);
    return text;
}

void show_page(const Session &session, int page) {
    const int first = first_code + (page - 1) * codes_a_page;
    session.begin();
    lcd_clear(session.handle());
    print_or_die("page %d of %d, codes 0x%02X-0x%02X:\n", page, pages, first,
                 first + codes_a_page - 1);
    for (int row = 0; row < 2; ++row) {
        const int from = first + row * codes_a_row;
        char label[8];
        std::snprintf(label, sizeof label, "%02X ", from);
        const std::string text = label + row_codes(from);
        lcd_string(session.handle(), row + 1, 1, text.c_str());
        print_or_die("  %s a00: %s  a02: %s\n", label, row_as(from, zentak::rom::Rom::a00).c_str(),
                     row_as(from, zentak::rom::Rom::a02).c_str());
    }
    session.check("showing the character map");
    flush_or_die();
}

// Until a key comes from the keypad or the time is over. A key that another
// program takes (zentak_keyd) is not seen here: then only the time counts.
// The module is let go meanwhile (the session holds it again before the next
// page), so that other programs are not kept waiting for minutes.
void wait_for_key(const Session &session, long milliseconds) {
    zentak_release(session.handle());
    struct HeldAgain {
        int handle;
        ~HeldAgain() { zentak_hold(handle); }
    } held_again{session.handle()};
    const timespec pause{0, 50'000'000};
    for (long waited = 0; waited < milliseconds; waited += 50) {
        const uint8_t code = key(session.handle());
        zentak_clearError();
        if (code != 0) return;
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

int run_charmap(const Context &context, int argc, char **argv) {
    const Command &command = *find_command("charmap");
    int only_page = 0;
    long interval_s = 5;
    const Option options[] = {{"page", 'p', "N"}, {"interval", 'i', "S"}};
    const int first =
        parse_command_options(command, argc, argv, options, [&](int key, const char *value) {
            if (key == 'p') only_page = static_cast<int>(parse_number(value, 1, pages, "--page"));
            if (key == 'i') interval_s = parse_number(value, 0, 3600, "--interval");
        });
    refuse_operands(command, argc, argv, first);

    Session session(context);
    if (only_page != 0) {
        show_page(session, only_page);
    } else {
        for (int page = 1; page <= pages; ++page) {
            show_page(session, page);
            if (page < pages) wait_for_key(session, interval_s * 1000);
        }
    }
    print_or_die(
        "The display shows one of the two lines: where it shows the a02 one, give\n"
        "zentak --rom a02 or set ZENTAK_ROM=a02 (0x5C, 0xE4 and 0xF7 tell them apart\n"
        "best: pages 5, 14 and 15).\n");
    return exit_ok;
}

}  // namespace cli
