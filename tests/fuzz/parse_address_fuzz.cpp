// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// parse_i2c_address on any text: the result is an address of 3 to 119 or
// -1/-2, with exactly its one message on standard error (none on success),
// and it agrees with a plain reading of the rules (base 0, one sign, leading
// blanks, 32-bit value that stays at its limit).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/startup.h"
#include "tests/fuzz/capture.h"

namespace {

const std::string not_a_number = "Error: Chip address is not a number!\n";
const std::string out_of_range = "Error: Chip address out of range (0x03-0x77)!\n";

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// The expected result, worked out digit by digit.
int expected(const std::string &text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '0') {
        base = 8;
        if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            digit_value(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        }
    }
    const size_t first_digit = i;
    int64_t value = 0;
    for (; i < text.size() && digit_value(text[i]) < base; ++i) {
        value = value * base + digit_value(text[i]);
        if (value > (int64_t{1} << 40)) value = int64_t{1} << 40;  // far past either limit
    }
    // "0x" with no hex digit after it is the number 0 followed by "x...".
    if (i == first_digit || i != text.size()) return -1;
    if (negative) value = -value;
    if (value <= 2 || value >= 120) return -2;
    return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Capture capture;
    // A command-line argument ends at its first NUL.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));

    std::string out, err;
    capture.begin();
    const int result = parse_i2c_address(text.c_str());
    capture.end(out, err);

    const int want = expected(text);
    const std::string &message = result == -1 ? not_a_number : result == -2 ? out_of_range : "";
    if (result != want || !out.empty() || err != message ||
        !((result >= 3 && result <= 119) || result == -1 || result == -2)) {
        std::fprintf(stderr, "parse_i2c_address(\"%s\") gave %d (expected %d), stderr \"%s\"\n",
                     text.c_str(), result, want, err.c_str());
        std::abort();
    }
    return 0;
}
