// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak(1) says of each keypad setting what the library's table says (which
// zentak help set prints): its names, place, range, unit and meaning.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
#include "zentak/compound.hpp"

namespace {

// The page's text as it reads, without the escapes of its hyphens.
std::string page_text() {
    std::string text = read_file(ZENTAK_PAGE);
    for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

TEST(SettingsPage, EverySettingAsTheTableHasIt) {
    const std::string page = page_text();
    for (const zentak::KeypadSetting &s : zentak::keypad_settings) {
        const bool two_names = std::string_view(s.name) != s.snake_name;
        const std::string entry =
            ".TP\n.BR " + std::string(s.name) +
            (two_names ? std::string(" \" or \" ") + s.snake_name : std::string()) + " \", at " +
            std::to_string(s.address) + (s.bytes == 2 ? " and the next" : "") + ": 0 to " +
            std::to_string(s.max()) + " " + s.unit + "\"\n" + s.meaning + "\n";
        EXPECT_NE(page.find(entry), std::string::npos) << "zentak(1) lacks\n" << entry;
    }
}

}  // namespace
