// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Connections on the recorder: which bus a join opens, the version, closing,
// holding, and null buffers and texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/bus_case.h"
#include "tests/support/cases.h"
#include "zentak/zentak.h"

namespace {

// Sets or clears ZENTAK_I2C_BUS for one test and puts it back after.
class BusVariable {
  public:
    // Copies the old value into saved_ before changing anything, because setenv and unsetenv may
    // invalidate the pointer getenv returned. A null value removes the variable while "" sets it
    // to empty, so the cases can test both.
    explicit BusVariable(const char *value) {
        if (const char *old = std::getenv("ZENTAK_I2C_BUS")) saved_ = old, had_ = true;
        if (value)
            setenv("ZENTAK_I2C_BUS", value, 1);
        else
            unsetenv("ZENTAK_I2C_BUS");
    }
    // had_ tells a variable that was unset from one that was set but empty; saved_ is "" in both
    // cases and could not tell them apart.
    ~BusVariable() {
        if (had_)
            setenv("ZENTAK_I2C_BUS", saved_.c_str(), 1);
        else
            unsetenv("ZENTAK_I2C_BUS");
    }
    // A copy would restore the variable a second time, possibly while the test still relies on its
    // own value.
    BusVariable(const BusVariable &) = delete;
    BusVariable &operator=(const BusVariable &) = delete;

  private:
    std::string saved_;
    bool had_ = false;
};

// The expected default depends on the machine running the test: /dev/i2c-0 when it exists and
// /dev/i2c-1 does not, otherwise /dev/i2c-1, even if neither is there.
std::string default_device() {
    if (access("/dev/i2c-1", F_OK) != 0 && access("/dev/i2c-0", F_OK) == 0) return "/dev/i2c-0";
    return "/dev/i2c-1";
}

struct PathCase : NamedCase {
    const char *environment;  // nullptr: unset
    const char *bus;
    std::string expected;  // "" with expected_errno set: fails
    int expected_errno = 0;
};

class BusPath : public testing::TestWithParam<PathCase> {};

TEST_P(BusPath, NamesTheDeviceAJoinOpens) {
    const PathCase &c = GetParam();
    const BusVariable variable(c.environment);
    // The size matters to PathLongerThanTheBuffer: its path has 65 characters and needs 66 bytes
    // with the terminator, so it cannot fit in 64.
    char path[64];
    // Cleared so that a value left by an earlier call cannot pass for the expected one.
    errno = 0;
    const int result = zentak_bus_path(c.bus, path, sizeof path);
    if (c.expected_errno != 0) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, c.expected_errno);
    } else {
        // ASSERT rather than EXPECT: path is uninitialised until the call succeeds, so the test
        // must stop here on failure.
        ASSERT_EQ(result, 0) << std::strerror(errno);
        // The word "default" in a case is a marker, replaced here because the real path is known
        // at run time only.
        EXPECT_EQ(std::string(path), c.expected == "default" ? default_device() : c.expected);
    }
}

// The cases cover three sources in order of precedence: the bus argument, then the environment,
// then the default, with null and "" both counting as not named. Text must be a number or a path:
// "007" gives /dev/i2c-7, while "i2c-1" and "-1" are neither. 99999999999 is all digits but
// exceeds a 32-bit int, and is refused with EINVAL, not ERANGE.
INSTANTIATE_TEST_SUITE_P(
    Buses, BusPath,
    testing::Values(PathCase{"NothingNamedIsTheDefault", nullptr, nullptr, "default"},
                    PathCase{"EmptyIsTheDefault", "", "", "default"},
                    PathCase{"NumberFromTheEnvironment", "3", nullptr, "/dev/i2c-3"},
                    PathCase{"PathFromTheEnvironment", "/dev/i2c-10", nullptr, "/dev/i2c-10"},
                    PathCase{"NamedBusBeatsTheEnvironment", "3", "7", "/dev/i2c-7"},
                    PathCase{"NamedPath", nullptr, "/tmp/bus", "/tmp/bus"},
                    PathCase{"LeadingZerosAreTheSameBus", nullptr, "007", "/dev/i2c-7"},
                    PathCase{"NameThatIsNeither", nullptr, "i2c-1", "", EINVAL},
                    PathCase{"BadEnvironment", "one", nullptr, "", EINVAL},
                    PathCase{"NegativeIsNoNumber", nullptr, "-1", "", EINVAL},
                    PathCase{"NumberTooLarge", nullptr, "99999999999", "", EINVAL},
                    PathCase{"PathLongerThanTheBuffer", nullptr,
                             "/dev/a-path-longer-than-sixty-four-bytes/with-room-to-spare/i2c-1",
                             "", ERANGE}),
    ByName());

TEST(BusPath, SizeMustHoldTheTerminator) {
    // Exactly the 10 characters of the path plus its terminator; the second call offers the same
    // buffer as one byte smaller.
    char path[11];
    EXPECT_EQ(zentak_bus_path("3", path, sizeof path), 0);  // "/dev/i2c-3" is 10
    EXPECT_STREQ(path, "/dev/i2c-3");
    errno = 0;
    EXPECT_EQ(zentak_bus_path("3", path, 10), -1);
    EXPECT_EQ(errno, ERANGE);
    // errno still holds ERANGE from the call before, so EINVAL must come from this one: a null
    // buffer is reported as a bad argument, not as a short buffer.
    EXPECT_EQ(zentak_bus_path("3", nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

struct JoinCase : NamedCase {
    const char *environment;
    const char *bus;
    std::string expected_setup;
};

class JoinBus : public testing::TestWithParam<JoinCase> {};

// With nothing named the provider picks its own bus, as wiringPiI2CSetup
// always has; a named bus goes to the provider by its path.
TEST_P(JoinBus, OpensTheNamedBusAndSendsNothing) {
    const JoinCase &c = GetParam();
    const BusVariable variable(c.environment);
    rec::reset({});
    zentak_clearError();
    // 3 is the handle the recorder's setup gives when the script is left at its defaults.
    EXPECT_EQ(zentak_join_bus(c.bus, 0x3c), 3);
    // The whole log is compared, so a probe or an initialising write during the join would fail
    // the test.
    EXPECT_EQ(rec::log(), std::vector<std::string>{c.expected_setup});
    EXPECT_EQ(zentak_error(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, JoinBus,
    testing::Values(JoinCase{"Default", nullptr, nullptr, "setup 0x3c"},
                    JoinCase{"EmptyIsDefault", "", "", "setup 0x3c"},
                    JoinCase{"Environment", "5", nullptr, "setup /dev/i2c-5 0x3c"},
                    JoinCase{"Named", "5", "/dev/i2c-2", "setup /dev/i2c-2 0x3c"}),
    ByName());

TEST(JoinBus, JoinTakesTheEnvironmentToo) {
    const BusVariable variable("6");
    rec::reset({});
    EXPECT_EQ(zentak_join(0x42), 3);
    EXPECT_EQ(rec::log(), std::vector<std::string>{"setup /dev/i2c-6 0x42"});
}

// The bad name is refused before the provider is called, hence the empty log. The error must show
// both in errno and in the library's own status, which are cleared separately beforehand.
TEST(JoinBus, BusThatIsNoBusOpensNothing) {
    const BusVariable variable("bus-one");
    rec::reset({});
    zentak_clearError();
    errno = 0;
    EXPECT_EQ(zentak_join(0x3c), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(zentak_error(), EINVAL);
    EXPECT_TRUE(rec::log().empty());
}

// Here the name is good and the provider itself fails, so its errno has to reach the status
// unchanged. Naming bus "4" keeps the result independent of the environment.
TEST(JoinBus, SetupFailureIsReturnedWithItsErrno) {
    rec::Script script;
    script.setup_errno = EACCES;
    rec::reset(script);
    zentak_clearError();
    EXPECT_EQ(zentak_join_bus("4", 0x3c), -1);
    EXPECT_EQ(zentak_error(), EACCES);
}

// Ties the three numeric macros, the string macro and the linked library together, so changing one
// of them alone fails.
TEST(Version, MacrosAndRunTimeAgree) {
    const std::string macros = std::to_string(ZENTAK_VERSION_MAJOR) + "." +
                               std::to_string(ZENTAK_VERSION_MINOR) + "." +
                               std::to_string(ZENTAK_VERSION_PATCH);
    EXPECT_EQ(macros, ZENTAK_VERSION_STRING);
    EXPECT_STREQ(zentak_version(), ZENTAK_VERSION_STRING);
}

// A handle no descriptor of this process has, so closing it closes nothing.
constexpr int kFreeHandle = 900;

rec::Script joining_free_handle() {
    rec::Script script;
    script.setup_result = kFreeHandle;
    return script;
}

// Follows one handle through its life: a number never joined gives EBADF, a held connection gives
// EBUSY and stays open, and after the release the close succeeds. The second close gives EBADF
// again, since the library has forgotten the handle.
TEST(Close, OnlyJoinedConnectionsAndNotWhileHeld) {
    errno = 0;
    EXPECT_EQ(zentak_close(12345), -1);
    EXPECT_EQ(errno, EBADF);

    rec::reset(joining_free_handle());
    const int handle = zentak_join(0x3c);
    ASSERT_EQ(handle, kFreeHandle);
    ASSERT_EQ(zentak_hold(handle), 0);
    errno = 0;
    EXPECT_EQ(zentak_close(handle), -1);
    EXPECT_EQ(errno, EBUSY);
    ASSERT_EQ(zentak_release(handle), 0);
    EXPECT_EQ(zentak_close(handle), 0);
    errno = 0;
    EXPECT_EQ(zentak_close(handle), -1) << "closed twice";
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(rec::log() == std::vector<std::string>{"setup 0x3c"}) << "closing sends nothing";
}

// Two holds need two releases. The write of 'A' (0x41) happens after the first release, with one
// hold still in place, and the third release finds none left and gives EPERM. The log must match
// what the same calls send without holds.
TEST(Hold, NestsAndChangesNoTransaction) {
    rec::reset(joining_free_handle());
    const int handle = zentak_join(0x3c);
    zentak_clearError();
    ASSERT_EQ(zentak_hold(handle), 0);
    ASSERT_EQ(zentak_hold(handle), 0);
    lcd_clear(handle);
    EXPECT_EQ(zentak_release(handle), 0);
    lcd_write(handle, 'A');
    EXPECT_EQ(zentak_release(handle), 0);
    errno = 0;
    EXPECT_EQ(zentak_release(handle), -1) << "released more often than held";
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(zentak_error(), EPERM);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"setup 0x3c", "write 0x1f 0x01", "delay 30",
                                                    "write 0x20 0x41"}));
    // Leaves 900 unjoined, as the tests sharing this process are given the same handle.
    zentak_close(handle);
}

// -1 is what a failed join returns, so a caller that skipped that check gets EBADF here.
TEST(Hold, FailedJoinsHandleCannotBeHeld) {
    zentak_clearError();
    errno = 0;
    EXPECT_EQ(zentak_hold(-1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(zentak_error(), EBADF);
}

// A null buffer or text: nothing on the bus, EINVAL in the status, and the
// next operation works as ever.
struct NullCase : NamedCase {
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*call)();
};

class NullPointer : public testing::TestWithParam<NullCase> {};

TEST_P(NullPointer, SendsNothingAndNotesEinval) {
    rec::reset({});
    zentak_clearError();
    GetParam().call();
    EXPECT_TRUE(rec::log().empty());
    EXPECT_EQ(zentak_error(), EINVAL);
    zentak_clearError();
    // A complete ID exchange, one command and two reads, shows that the refused call left no
    // command half sent. The log was not reset in between, so it must hold these three entries
    // alone.
    ID(kHandle);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"write 0xa1", "read 0x00", "read 0x00"}));
    EXPECT_EQ(zentak_error(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, NullPointer,
    testing::Values(NullCase{"Version", [] { Version(kHandle, nullptr); }},
                    NullCase{"Sv3Version", [] { sv3_Version(kHandle, nullptr); }},
                    NullCase{"Get16", [] { get16(kHandle, nullptr, 10); }},
                    NullCase{"Average", [] { average(kHandle, nullptr); }},
                    NullCase{"Delta", [] { delta(kHandle, nullptr); }},
                    NullCase{"LcdString", [] { lcd_string(kHandle, 1, 1, nullptr); }},
                    NullCase{"LcdCreateChar", [] { lcd_createChar(kHandle, 2, nullptr); }}),
    ByName());

}  // namespace
