// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Keypad settings as settings-memory writes.
#include "tests/support/bus_case.h"
#include "tests/support/log_lines.h"
#include "zentak/zentak.h"

namespace {

// A settings-memory write: command, address and value, each a transaction.
std::vector<std::string> ee(int address, int value) {
    // For example, ee(24, 1) gives 0x91, 0x18 and 0x01, in the order they are sent.
    return {"write 0x91", "write " + hex(address), "write " + hex(value)};
}

// A 16-bit setting is two complete writes, each with its own command: the high byte at
// high_address, the low byte at the next address.
std::vector<std::string> ee2(int high_address, int high, int low) {
    std::vector<std::string> log = ee(high_address, high);
    const std::vector<std::string> second = ee(high_address + 1, low);
    log.insert(log.end(), second.begin(), second.end());
    return log;
}

class Setting : public testing::TestWithParam<BusCase> {};

TEST_P(Setting, WritesItsAddressesOnly) { check_bus_case(GetParam()); }

// 773 is 3 * 256 + 5, hence 3 at address 18 and 5 at 19. The casts cut the value before the call:
// 0x1ABCD becomes 0xABCD, and 256 becomes 0. Repeat255 shows that a high byte of 0 is sent as
// well.
INSTANTIATE_TEST_SUITE_P(
    Bus, Setting,
    testing::Values(
        BusCase{"Trigger773HighFirst", CALL(trigger(kHandle, 773)), {}, ee2(18, 3, 5)},
        BusCase{"TriggerKeepsLow16Bits",
                CALL(trigger(kHandle, static_cast<uint16_t>(0x1ABCD))),
                {},
                ee2(18, 0xAB, 0xCD)},
        BusCase{"Hyst256Is0", CALL(hyst(kHandle, static_cast<uint8_t>(256))), {}, ee(20, 0)},
        BusCase{"KeyPtr7", CALL(keyPtr(kHandle, 7)), {}, ee(21, 7)},
        BusCase{"KeySize", CALL(keySize(kHandle, 9)), {}, ee(22, 9)},
        BusCase{"Debounce", CALL(debounce(kHandle, 0xFF)), {}, ee(23, 0xFF)},
        BusCase{"Repeat255", CALL(repeat(kHandle, 255)), {}, ee2(24, 0, 255)},
        BusCase{"Timebase", CALL(timebase(kHandle, 1)), {}, ee(26, 1)},
        BusCase{"DefaultBL", CALL(defaultBL(kHandle, 128)), {}, ee(27, 128)}),
    ByName());

TEST(Setting, SecondByteStillSentWhenFirstWriteFails) {
    rec::Script script;
    // Positions count from 0 after the reset, so these are the command, address and value of the
    // high byte's write.
    script.fail_at = {0, 1, 2};
    rec::reset(script);
    // The two bytes differ, so the log tells them apart: 0x01 goes to address 0x18 and 0x02 to
    // 0x19. A failed command does not hold back the address and value after it either.
    repeat(kHandle, 0x0102);
    EXPECT_EQ(rec::log(),
              (std::vector<std::string>{"write 0x91 fail", "write 0x18 fail", "write 0x01 fail",
                                        "write 0x91", "write 0x19", "write 0x02"}));
}

}  // namespace
