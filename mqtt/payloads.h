// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Commands as they come from the broker, checked before anything of them
// reaches the module: each either gives what to send or says what is wrong.
#ifndef ZENTAK_MQTT_PAYLOADS_H
#define ZENTAK_MQTT_PAYLOADS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zentak/charrom.h"

namespace mqtt {

inline constexpr size_t row_length = 16;

// The longest payload a command is read from: a row of sixteen characters
// of four bytes each fits four times over. Anything longer is refused by
// its length alone, before any of it is copied or parsed.
inline constexpr size_t longest_payload = 256;

// Whether bytes are well-formed UTF-8 (no overlong form, surrogate or code
// point above U+10FFFF).
bool is_utf8(std::string_view bytes);

// Text from a peer as it may be logged or put into JSON: valid UTF-8 with
// no control characters. A byte that is not UTF-8 becomes "\xff", a control
// character "\n", "\x1b" or "\u0085", and a backslash "\\", so that no
// payload can forge a log line or stop a JSON encoder.
std::string printable(std::string_view bytes);

// A row's text as the display's codes.
struct RowText {
    std::string codes;              // exactly row_length codes, padded with spaces
    std::string shown;              // what the display shows, as UTF-8, without trailing spaces
    std::vector<char32_t> missing;  // characters the ROM lacks, shown as '?'
};

// UTF-8 of at most 16 characters; characters the display cannot show become
// '?' (and are listed), which is no error.
std::optional<RowText> parse_row(std::string_view payload, std::string &error,
                                 zentak::rom::Rom rom = zentak::rom::Rom::a00);

// A whole number from 0 to max, as Home Assistant sends one ("42", or "42.0").
std::optional<unsigned> parse_value(std::string_view payload, unsigned max, std::string &error);

// A button's press: "PRESS", Home Assistant's payload.
bool parse_press(std::string_view payload, std::string &error);

// "U+00E4" for messages.
std::string code_point_name(char32_t c);

}  // namespace mqtt

#endif
