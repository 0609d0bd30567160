// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Keypad settings as settings-memory writes.
#include <cerrno>
#include <functional>
#include <set>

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

// A settings exchange broken off by a failed write: the rest of it is not
// sent (the module may wait for the byte it did not get, and would take the
// next as that: hyst's address 20 as a command is EEreset), and the next
// one-byte write first ends the exchange with the display's empty
// instruction, a command of its own. A 16-bit setting's low half is still
// sent once the high half's exchange is ended.
struct BrokenCase : NamedCase {
    std::function<void()> call;
    std::set<long> fail_at;
    int fail_errno;
    std::vector<std::string> expected_log;
};

class BrokenOff : public testing::TestWithParam<BrokenCase> {
  protected:
    // A joined connection starts with no exchange left open.
    void TearDown() override { zentak_join(0x3c); }
};

TEST_P(BrokenOff, SendsNothingThatCouldLandElsewhere) {
    const BrokenCase &c = GetParam();
    rec::Script script;
    script.fail_at = c.fail_at;
    script.fail_errno = c.fail_errno;
    rec::reset(script);
    c.call();
    EXPECT_EQ(rec::log(), c.expected_log);
}

const char *const kEnd = "write 0x1f 0x00";

INSTANTIATE_TEST_SUITE_P(
    Bus, BrokenOff,
    testing::Values(BrokenCase{"CommandNotAcknowledgedSendsNoAddressAsACommand",
                               [] { hyst(kHandle, 3); },
                               {0},
                               ENXIO,
                               {"write 0x91 fail"}},
                    BrokenCase{"AddressLostSendsNoValueAsAnAddress",
                               [] { hyst(kHandle, 3); },
                               {1},
                               EREMOTEIO,
                               {"write 0x91", "write 0x14 fail"}},
                    BrokenCase{"NextWriteEndsItFirst",
                               [] {
                                   hyst(kHandle, 3);
                                   keysBuf(kHandle);
                               },
                               {1},
                               EIO,
                               {"write 0x91", "write 0x14 fail", kEnd, "write 0x02", "read 0x00"}},
                    BrokenCase{"NothingWhileItCannotBeEnded",
                               [] {
                                   hyst(kHandle, 3);
                                   EEWrite(kHandle, 21, 4);
                                   EEWrite(kHandle, 21, 4);
                               },
                               {0, 1},
                               ETIMEDOUT,
                               {"write 0x91 fail", "write 0x1f 0x00 fail", kEnd, "write 0x91",
                                "write 0x15", "write 0x04"}},
                    BrokenCase{"WholeWhenNothingFails",
                               [] { hyst(kHandle, 3); },
                               {},
                               EIO,
                               {"write 0x91", "write 0x14", "write 0x03"}},
                    BrokenCase{"LowHalfStillSentOnceTheHighHalfIsEnded",
                               [] { repeat(kHandle, 0x0102); },
                               {0},
                               EREMOTEIO,
                               {"write 0x91 fail", kEnd, "write 0x91", "write 0x19", "write 0x02"}},
                    BrokenCase{"LowHalfNotSentWhileTheHighHalfCannotBeEnded",
                               [] { repeat(kHandle, 0x0102); },
                               {1, 2},
                               EREMOTEIO,
                               {"write 0x91", "write 0x18 fail", "write 0x1f 0x00 fail"}}),
    ByName());

}  // namespace
