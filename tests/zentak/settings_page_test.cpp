// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak(1) says of each keypad setting what the library's table says (which
// zentak help set prints): its names, place, range, unit and meaning; and it
// lists the settings that cannot work as help set prints them from the
// front-end layer's rules, which zentak-mqtt(8) names too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "zentak/compound.hpp"

namespace {

// A page's text as it reads, without the escapes of its hyphens.
std::string page_text(const char *path) {
    std::string text = read_file(path);
    for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

// The page's text from the first line starting with `from` to the next
// line starting with `to` (or the end).
std::string between(const std::string &page, const std::string &from, const std::string &to) {
    const size_t start = page.find("\n" + from);
    if (start == std::string::npos) return {};
    const size_t end = page.find("\n" + to, start + 1);
    return page.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

TEST(SettingsPage, EverySettingAsTheTableHasIt) {
    const std::string page = page_text(ZENTAK_PAGE);
    for (const zentak::KeypadSetting &s : zentak::keypad_settings) {
        const bool two_names = std::string_view(s.name) != s.snake_name;
        const std::string entry =
            ".TP\n.BR " + std::string(s.name) +
            (two_names ? std::string(" \" or \" ") + s.snake_name : std::string()) + " \", at " +
            std::to_string(s.address) + (s.bytes == 2 ? " and the next" : "") + ": 0 to " +
            std::to_string(s.max()) + " " + s.unit + "\"\n" + s.meaning + "\n";
        EXPECT_NE(page.find(entry), std::string::npos) << "zentak(1) lacks\n" << entry;
    }
    // And no entry for a setting the table no longer has.
    const std::string section = between(page, ".SH SETTINGS", ".SS ");
    size_t entries = 0;
    for (size_t at = 0; (at = section.find("\n.TP\n", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, std::size(zentak::keypad_settings)) << section;
}

// zentak-mqtt(8)'s topic table names every setting in both spellings.
TEST(SettingsPage, MqttPageNamesEverySetting) {
    std::string names;
    for (const zentak::KeypadSetting &s : zentak::keypad_settings) {
        names += (names.empty() ? "" : ", ") + std::string(s.name);
        if (std::string_view(s.name) != s.snake_name) names += std::string(" or ") + s.snake_name;
    }
    EXPECT_NE(page_text(ZENTAK_MQTT_PAGE).find("Names, either spelling: " + names + "\n"),
              std::string::npos)
        << "zentak-mqtt(8) does not name the settings as " << names;
}

struct Rule {
    std::string when, effect;
};

// The rules as zentak help set prints them: after the heading, a line
// "  WHEN" and a line "      EFFECT" each.
std::vector<Rule> printed_rules() {
    const RunResult help = run_program(ZENTAK, {"help", "set"});
    EXPECT_EQ(help.status, 0) << help.err;
    const size_t heading = help.out.find("\nSettings that cannot work");
    EXPECT_NE(heading, std::string::npos) << help.out;
    if (heading == std::string::npos) return {};
    std::vector<Rule> rules;
    size_t at = help.out.find(":\n", heading) + 2;
    while (at < help.out.size() && help.out.compare(at, 2, "  ") == 0) {
        const size_t first_end = help.out.find('\n', at);
        const size_t second_end = help.out.find('\n', first_end + 1);
        const std::string when = help.out.substr(at + 2, first_end - at - 2);
        const std::string effect = help.out.substr(first_end + 1, second_end - first_end - 1);
        EXPECT_EQ(effect.rfind("      ", 0), 0u) << "an effect's line: " << effect;
        rules.push_back({when, effect.substr(effect.find_first_not_of(' '))});
        at = second_end + 1;
    }
    return rules;
}

TEST(SettingsPage, RulesAreWhatHelpSetPrints) {
    const std::vector<Rule> rules = printed_rules();
    ASSERT_FALSE(rules.empty());
    std::string entries, list;
    for (const Rule &rule : rules) {
        entries += ".TP\n.B " + rule.when + "\n" + rule.effect + "\n";
        list += (list.empty() ? "" : ", ") + rule.when;
    }
    const std::string section =
        between(page_text(ZENTAK_PAGE), ".SS Settings that cannot work", ".SH ");
    const size_t first = section.find(".TP\n");
    ASSERT_NE(first, std::string::npos) << "zentak(1) has no list of settings that cannot work";
    EXPECT_EQ(section.substr(first), entries) << "zentak(1)'s list, and what help set prints";
    EXPECT_NE(page_text(ZENTAK_MQTT_PAGE).find(list), std::string::npos)
        << "zentak-mqtt(8) does not name the rules as " << list;
}

}  // namespace
