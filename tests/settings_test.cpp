// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Keypad settings as settings-memory writes.
#include "tests/support/bus_case.h"
#include "zentak/zentak.h"

namespace {

std::vector<std::string> ee(int address, int value) {
    char a[8], v[8];
    std::snprintf(a, sizeof a, "0x%02x", address);
    std::snprintf(v, sizeof v, "0x%02x", value);
    return {"write 0x91", std::string("write ") + a, std::string("write ") + v};
}

std::vector<std::string> ee2(int high_address, int high, int low) {
    std::vector<std::string> log = ee(high_address, high);
    const std::vector<std::string> second = ee(high_address + 1, low);
    log.insert(log.end(), second.begin(), second.end());
    return log;
}

class Setting : public testing::TestWithParam<BusCase> {};

TEST_P(Setting, WritesItsAddressesOnly) { check_bus_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Bus, Setting,
                         testing::Values(BusCase{"Trigger773HighFirst",
                                                 [] {
                                                     trigger(kHandle, 773);
                                                     return 0;
                                                 },
                                                 {},
                                                 ee2(18, 3, 5)},
                                         BusCase{"TriggerKeepsLow16Bits",
                                                 [] {
                                                     trigger(kHandle,
                                                             static_cast<uint16_t>(0x1ABCD));
                                                     return 0;
                                                 },
                                                 {},
                                                 ee2(18, 0xAB, 0xCD)},
                                         BusCase{"Hyst256Is0",
                                                 [] {
                                                     hyst(kHandle, static_cast<uint8_t>(256));
                                                     return 0;
                                                 },
                                                 {},
                                                 ee(20, 0)},
                                         BusCase{"KeyPtr7",
                                                 [] {
                                                     keyPtr(kHandle, 7);
                                                     return 0;
                                                 },
                                                 {},
                                                 ee(21, 7)},
                                         BusCase{"KeySize",
                                                 [] {
                                                     keySize(kHandle, 9);
                                                     return 0;
                                                 },
                                                 {},
                                                 ee(22, 9)},
                                         BusCase{"Debounce",
                                                 [] {
                                                     debounce(kHandle, 0xFF);
                                                     return 0;
                                                 },
                                                 {},
                                                 ee(23, 0xFF)},
                                         BusCase{"Repeat255",
                                                 [] {
                                                     repeat(kHandle, 255);
                                                     return 0;
                                                 },
                                                 {},
                                                 ee2(24, 0, 255)},
                                         BusCase{"Timebase",
                                                 [] {
                                                     timebase(kHandle, 1);
                                                     return 0;
                                                 },
                                                 {},
                                                 ee(26, 1)},
                                         BusCase{"DefaultBL",
                                                 [] {
                                                     defaultBL(kHandle, 128);
                                                     return 0;
                                                 },
                                                 {},
                                                 ee(27, 128)}),
                         ByName());

TEST(Setting, SecondByteStillSentWhenFirstWriteFails) {
    rec::Script script;
    script.fail_at = {0, 1, 2};
    rec::reset(script);
    repeat(kHandle, 0x0102);
    EXPECT_EQ(rec::log(),
              (std::vector<std::string>{"write 0x91 fail", "write 0x18 fail", "write 0x01 fail",
                                        "write 0x91", "write 0x19", "write 0x02"}));
}

}  // namespace
