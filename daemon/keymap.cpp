// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Reading a key map: numbers checked whole, names looked up in libevdev's own
// table, every mistake reported with its line so the daemon never starts on a
// map that does something else than its file says.
#include "daemon/keymap.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zentak::daemon {

namespace {

std::string_view trim(std::string_view s) {
    const char *space = " \t\r\v\f";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// Decimal, or 0x hexadecimal, 1 to 255, and nothing else in the word.
bool parse_code(const std::string &word, uint8_t &code) {
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long value =
        std::strtoul(word.c_str(), &end, word.rfind("0x", 0) == 0 ? 16 : 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > 255) return false;
    code = static_cast<uint8_t>(value);
    return true;
}

}  // namespace

Keymap Keymap::builtin() {
    Keymap map;
    for (int code = 1; code <= 8; ++code) map.set(static_cast<uint8_t>(code), KEY_1 + code - 1);
    return map;
}

std::vector<int> Keymap::keys() const {
    std::vector<int> keys;
    for (const int key : keys_)
        if (key != unmapped) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::optional<Keymap> parse_keymap(std::string_view text, const std::string &name,
                                   std::string &error) {
    Keymap map;
    std::array<unsigned, 256> defined_on{};  // the line that mapped each code
    unsigned line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        auto fail = [&](const std::string &what) {
            error = name;
            error += ":" + std::to_string(line_number) + ": ";
            error += what;
            return std::nullopt;
        };
        // A zero byte would cut the message that quotes the line short.
        if (line.find('\0') != std::string_view::npos)
            return fail("a zero byte; a key map is text");
        if (line.size() > max_keymap_line)
            return fail("a line of more than " + std::to_string(max_keymap_line) +
                        " characters; one CODE KEY_NAME a line");
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;

        std::istringstream words{std::string(line)};
        std::string code_word, key_word, extra;
        words >> code_word >> key_word >> extra;
        uint8_t code = 0;
        if (!parse_code(code_word, code))
            return fail("'" + code_word + "' is not a key code from 1 to 255");
        if (key_word.empty()) return fail("key code " + code_word + " has no key name after it");
        if (!extra.empty())
            return fail("'" + extra + "' after the key name; one CODE KEY_NAME a line");
        const int key = libevdev_event_code_from_name(EV_KEY, key_word.c_str());
        // KEY_RESERVED is code 0, which no program reads as a key.
        if (key <= 0)
            return fail("'" + key_word + "' is not a key name (KEY_ENTER, KEY_1, BTN_0, ...; " +
                        "evtest and linux/input-event-codes.h list them)");
        if (defined_on[code] != 0)
            return fail("key code " + std::to_string(code) + " is mapped already on line " +
                        std::to_string(defined_on[code]));
        defined_on[code] = line_number;
        map.set(code, key);
    }
    if (map.keys().empty()) {
        error = name + ": maps no key code; a map needs at least one CODE KEY_NAME line";
        return std::nullopt;
    }
    return map;
}

std::optional<Keymap> load_keymap(const std::string &path, std::string &error) {
    // Not blocking: a FIFO given as the map must not hang the daemon.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot read the key map " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // A device (/dev/zero), a FIFO or a folder is no map, and an endless
    // one must not be read until memory runs out.
    struct stat status {};
    const bool stated = fstat(fd, &status) == 0;
    if (!stated || !S_ISREG(status.st_mode)) {
        const std::string why = !stated                   ? std::strerror(errno)
                                : S_ISDIR(status.st_mode) ? std::strerror(EISDIR)
                                                          : "not a regular file";
        close(fd);
        error = "cannot read the key map " + path + ": " + why;
        return std::nullopt;
    }
    std::string text;
    char block[4096];
    ssize_t got = 0;
    while (text.size() <= max_keymap_size && (got = read(fd, block, sizeof block)) > 0)
        text.append(block, static_cast<size_t>(got));
    const int read_error = errno;
    close(fd);
    if (got < 0) {
        error = "cannot read the key map " + path + ": " + std::strerror(read_error);
        return std::nullopt;
    }
    if (text.size() > max_keymap_size) {
        error = "the key map " + path + " is larger than a key map can be (over " +
                std::to_string(max_keymap_size) + " bytes)";
        return std::nullopt;
    }
    return parse_keymap(text, path, error);
}

const char *key_name(int key) {
    const char *name =
        key >= 0 ? libevdev_event_code_get_name(EV_KEY, static_cast<unsigned>(key)) : nullptr;
    return name ? name : "?";
}

}  // namespace zentak::daemon
