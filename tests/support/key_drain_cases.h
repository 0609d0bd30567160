// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The one table of key-drain cases (tests/key_drain_cases.txt), read for
// each front end's test of it.
#ifndef ZENTAK_TESTS_SUPPORT_KEY_DRAIN_CASES_H
#define ZENTAK_TESTS_SUPPORT_KEY_DRAIN_CASES_H

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/cases.h"

// One line of the table has five fields between bars, in this order: name, options, codes handed
// out, errno name, codes left.
struct KeyDrainCase : NamedCase {
    std::vector<std::string> emu;  // zentak_emu's options
    std::vector<int> handed;       // codes handed out, oldest first
    int error;                     // errno, or 0
    std::string left;              // the report's key buffer: " empty" or " 6 7"
};

namespace key_drain {

// Strips spaces but not tabs. In "  5,6 " the first other character is at 2 and the last at 4, so
// 4 - 2 + 1 = 3 characters remain.
inline std::string trim(const std::string &text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "5,6,7", "9x255" or "-" as codes; "9x255" becomes 255 nines.
inline std::vector<int> codes(const std::string &text) {
    std::vector<int> out;
    if (text == "-" || text == "empty") return out;
    std::string item;
    std::istringstream items(text);
    // One comma anywhere makes the comma the separator for the whole text; otherwise it is a
    // space. Two spaces in a row would give an empty item, on which stoi throws.
    while (std::getline(items, item, text.find(',') != std::string::npos ? ',' : ' ')) {
        // The x is a repeat count, not a hex prefix: "9x255" splits into code 9 and count 255.
        // Codes are therefore written in decimal.
        const size_t times = item.find('x');
        const int code = std::stoi(item.substr(0, times));
        const int count = times == std::string::npos ? 1 : std::stoi(item.substr(times + 1));
        out.insert(out.end(), static_cast<size_t>(count), code);
    }
    return out;
}

inline std::string joined(const std::vector<int> &values, const char *between) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? between : "") + std::to_string(values[i]);
    return text;
}

// Throws on an unreadable file or a malformed line, so that a mistake in the table cannot quietly
// drop a case.
inline std::vector<KeyDrainCase> load(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<KeyDrainCase> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        // getline yields no field after a bar that ends the line, so such a line comes out one
        // field short. Lists with nothing in them are better written as "-" or "empty".
        for (std::string field; std::getline(parts, field, '|');) fields.push_back(trim(field));
        if (fields.size() != 5) throw std::runtime_error("not five fields: " + line);
        KeyDrainCase c{fields[0].c_str(), {}, codes(fields[2]), 0, ""};
        std::istringstream options(fields[1]);
        // A word with an x that does not begin with "--" is expanded: "5,9x2" becomes "5,9,9". A
        // hex value must not stand as a word of its own, since its x would be taken for a repeat
        // count.
        for (std::string word; options >> word;) {
            // The emulator's lists are comma-separated codes.
            if (word.find('x') != std::string::npos && word.rfind("--", 0) != 0)
                word = joined(codes(word), ",");
            c.emu.push_back(word);
        }
        if (fields[3] == "EPROTO")
            c.error = EPROTO;
        else if (fields[3] == "ENXIO")
            c.error = ENXIO;
        else if (fields[3] != "0")
            throw std::runtime_error("unknown errno " + fields[3]);
        // Parsing and joining again lets the table use any spelling: "6,7" and "6 7" both become "
        // 6 7", with the leading space that the comparison expects.
        const std::vector<int> left = codes(fields[4]);
        c.left = left.empty() ? " empty" : " " + joined(left, " ");
        cases.push_back(c);
    }
    return cases;
}

}  // namespace key_drain

#endif
