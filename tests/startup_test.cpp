// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The address parser that zentak_tune, zentak_lcd, zentak and zentak_keyd share.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "frontend/startup.h"
#include "tests/support/cases.h"

namespace {

// Compared with the whole of standard error, so the wording and the final newline both count.
const std::string not_a_number = "Error: Chip address is not a number!\n";
const std::string out_of_range = "Error: Chip address out of range (0x03-0x77)!\n";

// The result column holds the parsed address, -1 for text that is not a number, or -2 for a number
// outside 3 to 119. An accepted address has an empty message, so the test also fails if the parser
// prints something on success.
struct AddressCase : NamedCase {
    std::string text;
    int result;
    std::string message;
};

class AddressText : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressText, GivesResultAndExactlyOneMessage) {
    // The capture must start before the call and end before the expectations. GetCapturedStderr()
    // stops it, so failures reported afterwards reach the real standard error.
    testing::internal::CaptureStderr();
    const int result = parse_i2c_address(GetParam().text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().message);
    EXPECT_EQ(result, GetParam().result);
}

// Base prefixes count: "074" is octal, 7 * 8 + 4 = 60, while "08" is rejected because 8 cannot
// follow an octal prefix. The two 32-bit rows are 4294967296 + 60 and -4294967296 + 60; a parser
// that narrowed to 32 bits before its range check would take both for the valid address 60. The
// 23-digit row does not fit even a 64-bit long and still has to count as out of range, not as
// text.
INSTANTIATE_TEST_SUITE_P(
    Texts, AddressText,
    testing::Values(AddressCase{"HexLower", "0x3c", 60, ""},
                    AddressCase{"HexUpper", "0X3C", 60, ""}, AddressCase{"Decimal", "60", 60, ""},
                    AddressCase{"Octal", "074", 60, ""}, AddressCase{"LeadingBlank", " 60", 60, ""},
                    AddressCase{"PlusSign", "+60", 60, ""}, AddressCase{"Lowest", "3", 3, ""},
                    AddressCase{"Highest", "119", 119, ""}, AddressCase{"LowestHex", "0x03", 3, ""},
                    AddressCase{"HighestHex", "0x77", 119, ""},
                    AddressCase{"JustBelow", "2", -2, out_of_range},
                    AddressCase{"JustAbove", "120", -2, out_of_range},
                    AddressCase{"JustAboveHex", "0x78", -2, out_of_range},
                    AddressCase{"Zero", "0", -2, out_of_range},
                    AddressCase{"MinusOne", "-1", -2, out_of_range},
                    AddressCase{"Beyond32BitsNotWrapped", "4294967356", -2, out_of_range},
                    AddressCase{"Below32BitsNotWrapped", "-4294967236", -2, out_of_range},
                    AddressCase{"BeyondLong", "99999999999999999999999", -2, out_of_range},
                    AddressCase{"Empty", "", -1, not_a_number},
                    AddressCase{"HexWithoutPrefix", "3c", -1, not_a_number},
                    AddressCase{"TrailingBlank", "60 ", -1, not_a_number},
                    AddressCase{"EightIsNoOctalDigit", "08", -1, not_a_number},
                    AddressCase{"OnlyBlank", " ", -1, not_a_number},
                    AddressCase{"OnlySign", "-", -1, not_a_number},
                    AddressCase{"OnlyHexPrefix", "0x", -1, not_a_number},
                    AddressCase{"Letters", "abc", -1, not_a_number}),
    ByName());

struct HintCase : NamedCase {
    int error;
    std::string hint;  // a part of the hint, or "" for none at all
};

class FailureHint : public testing::TestWithParam<HintCase> {};

TEST_P(FailureHint, NamesTheLikelyFix) {
    char text[512];
    // The hint comes back as a C string in the caller's buffer, whose size is passed along.
    frontend::failure_hint(GetParam().error, frontend::tool_advice, text, sizeof text);
    const std::string hint = text;
    // An empty expectation needs its own branch: find("") succeeds at position 0 in any text, so
    // the search below would pass whatever hint came back.
    if (GetParam().hint.empty())
        EXPECT_EQ(hint, "");
    else
        EXPECT_NE(hint.find(GetParam().hint), std::string::npos) << hint;
}

// Rows give a fragment of the advice, so its wording can change around that fragment. EINVAL
// stands for the errors that get no advice.
INSTANTIATE_TEST_SUITE_P(Errors, FailureHint,
                         testing::Values(HintCase{"NoDevice", ENOENT, "/dev/i2c-"},
                                         HintCase{"NoPermission", EACCES, "i2c group"},
                                         HintCase{"NoAnswer", EREMOTEIO, "wiring"},
                                         HintCase{"NoneHelps", EINVAL, ""}),
                         ByName());

}  // namespace
