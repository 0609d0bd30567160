// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The address parser shared by both tools.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tools/startup.h"

namespace {

const std::string not_a_number = "Error: Chip address is not a number!\n";
const std::string out_of_range = "Error: Chip address out of range (0x03-0x77)!\n";

struct AddressCase {
    std::string text;
    int result;
    std::string message;
};

std::ostream &operator<<(std::ostream &os, const AddressCase &c) {
    return os << '"' << c.text << '"';
}

class AddressText : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressText, GivesResultAndExactlyOneMessage) {
    testing::internal::CaptureStderr();
    const int result = parse_i2c_address(GetParam().text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().message);
    EXPECT_EQ(result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AddressText,
    testing::Values(AddressCase{"0x3c", 60, ""}, AddressCase{"0X3C", 60, ""},
                    AddressCase{"60", 60, ""}, AddressCase{"074", 60, ""},
                    AddressCase{" 60", 60, ""}, AddressCase{"+60", 60, ""}, AddressCase{"3", 3, ""},
                    AddressCase{"119", 119, ""}, AddressCase{"0x03", 3, ""},
                    AddressCase{"0x77", 119, ""}, AddressCase{"2", -2, out_of_range},
                    AddressCase{"120", -2, out_of_range}, AddressCase{"0x78", -2, out_of_range},
                    AddressCase{"0", -2, out_of_range}, AddressCase{"-1", -2, out_of_range},
                    AddressCase{"4294967356", -2, out_of_range},
                    AddressCase{"-4294967236", -2, out_of_range},
                    AddressCase{"99999999999999999999999", -2, out_of_range},
                    AddressCase{"", -1, not_a_number}, AddressCase{"3c", -1, not_a_number},
                    AddressCase{"60 ", -1, not_a_number}, AddressCase{"08", -1, not_a_number},
                    AddressCase{" ", -1, not_a_number}, AddressCase{"-", -1, not_a_number},
                    AddressCase{"0x", -1, not_a_number}, AddressCase{"abc", -1, not_a_number}));

TEST(FailureHint, NamesTheLikelyFix) {
    EXPECT_NE(std::string(failure_hint(ENOENT)).find("/dev/i2c-"), std::string::npos);
    EXPECT_NE(std::string(failure_hint(EACCES)).find("i2c group"), std::string::npos);
    EXPECT_NE(std::string(failure_hint(EREMOTEIO)).find("wiring"), std::string::npos);
    EXPECT_EQ(std::string(failure_hint(EINVAL)), "");
}

}  // namespace
