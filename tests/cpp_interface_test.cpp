// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak::Module on the recorder: what each method puts on the bus and gives
// back, failures as exceptions, and the connection's ownership.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/bus_case.h"
#include "tests/support/cases.h"
#include "tests/support/log_lines.h"
#include "zentak/zentak.hpp"

namespace {

using zentak::Module;

// A descriptor that stands for the bus device: the recorder hands it out as
// the connection, so closing it and locking it are real.
int bus_descriptor() {
    // ADD_FAILURE marks the test as failed but does not leave the function, so after a failed
    // memfd_create the caller still gets -1. The ASSERT_ macros cannot stand here, as they return
    // without a value.
    const int fd = memfd_create("zentak-test-bus", MFD_CLOEXEC);
    if (fd < 0) ADD_FAILURE() << "memfd_create: " << std::strerror(errno);
    return fd;
}

// F_GETFD only reads the descriptor's flags, so asking changes nothing about the connection.
bool is_open(int fd) { return fcntl(fd, F_GETFD) >= 0; }
// errno means something only once fcntl has failed, which the order of the && ensures. The kernel
// gives out the lowest free number again, so ask before anything else opens a descriptor, or a
// closed one looks open.
bool is_closed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Makes the recorder answer the join with fd and returns the module that now owns it: the module
// closes fd, so a test must not close it as well. The script stays in force until the next
// rec::reset. Tests that compare the log reset first, so that nothing from joining is in it.
Module joined(int fd, uint8_t address = 0x3c) {
    rec::Script script;
    script.setup_result = fd;
    rec::reset(script);
    return Module(address);
}

// Turns 258 and 772 into "258,772": a comma goes before each value but the first, which is known
// by the text still being empty. No values give an empty text.
template <class Values>
std::string joined_values(const Values &values) {
    std::string text;
    for (const auto value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

// The first value in a case's braces goes to the NamedCase base, the others to the fields in the
// order below, so a field added in the middle shifts the values of the existing cases.
struct MethodCase : NamedCase {
    std::function<std::string(Module &)> call;  // the result as text ("" for none)
    // The bytes the recorder answers with, one for each read and in order: {2, 10} appears in the
    // log as "read 0x02", "read 0x0a".
    std::vector<int> reads;
    // Compared whole and in order, pauses included, so an extra, absent or misplaced step fails
    // the case.
    std::vector<std::string> expected_log;
    std::string expected_result;
};

class ModuleMethod : public testing::TestWithParam<MethodCase> {};

TEST_P(ModuleMethod, MakesTheOperationsTransactionsAndGivesItsResult) {
    const MethodCase &c = GetParam();
    // Joining needs a script that answers with a descriptor, the call needs one with the case's
    // bytes. Hence two resets: joined() does the first, and the second also empties the log.
    Module module = joined(bus_descriptor());
    rec::Script script;
    script.reads = c.reads;
    rec::reset(script);
    // The call has to run before the log is compared, since it is what fills the log.
    EXPECT_EQ(c.call(module), c.expected_result);
    EXPECT_EQ(rec::log(), c.expected_log);
}

// A case's call on the module: METHOD for one without a result, METHOD_RESULT
// and METHOD_VALUES for one whose result (a number, eight numbers) it checks.
#define METHOD(call)               \
    [](Module &m) -> std::string { \
        m.call;                    \
        return "";                 \
    }
// The macros put "m." before their argument, so a case gives just the method and its arguments.
// Commas inside the method's own parentheses do not split the macro's argument. std::to_string
// gives a byte as its number, 200 as "200", not as a character.
#define METHOD_RESULT(call) [](Module &m) { return std::to_string(m.call); }
#define METHOD_VALUES(call) [](Module &m) { return joined_values(m.call); }

// An operation that returns eight 16-bit values sends its command once and then reads two bytes a
// value, which makes 17 lines. The bytes run from 1 to 16 to match sixteen_reads, so the two must
// change together.
std::vector<std::string> eight_replies(uint8_t command) {
    std::vector<std::string> log{"write " + hex(command)};
    for (int i = 1; i <= 16; ++i) log.push_back("read " + hex(i));
    return log;
}
// No byte occurs twice, so a swapped or shifted pair changes the result. The first pair gives 1 *
// 256 + 2 = 258, the last 15 * 256 + 16 = 3856.
const std::vector<int> sixteen_reads{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// 0x0102, 0x0304, ...: high byte first.
const std::string eight_values = "258,772,1286,1800,2314,2828,3342,3856";

// Storing one byte takes three separate writes: the command, the address and the value. ee_write
// and the one-byte settings are checked against one such group, a 16-bit setting against two in a
// row.
std::vector<std::string> setting(int address, int value) {
    return {"write 0x91", "write " + hex(address), "write " + hex(value)};
}
// Takes a by value and extends that copy, so neither operand changes. setting(18, 0x12) +
// setting(19, 0x34) is six lines, in that order.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// version() gives text already, so its case has a lambda of its own: the bytes 2 and 10 are
// written in decimal with a dot between them, "2.10". The device id is high byte first, 0x2d * 256
// + 0x01 = 11521. The pause of reset() must follow its command, not come before it.
INSTANTIATE_TEST_SUITE_P(
    Common, ModuleMethod,
    testing::Values(MethodCase{"Version",
                               [](Module &m) { return m.version(); },
                               {2, 10},
                               {"write 0xa0", "read 0x02", "read 0x0a"},
                               "2.10"},
                    MethodCase{"DeviceId",
                               METHOD_RESULT(device_id()),
                               {0x2d, 0x01},
                               {"write 0xa1", "read 0x2d", "read 0x01"},
                               "11521"},
                    MethodCase{"EeRead",
                               METHOD_RESULT(ee_read(0x1b)),
                               {0x80},
                               {"write 0x90", "write 0x1b", "read 0x80"},
                               "128"},
                    MethodCase{
                        "EeWrite", METHOD(ee_write(0x12, 0xfe)), {}, setting(0x12, 0xfe), ""},
                    MethodCase{"Reset", METHOD(reset()), {}, {"write 0x95", "usleep 1000"}, ""}),
    ByName());

// get16() sends the command it is given, while averages() and deltas() are the same exchange with
// commands 10 and 11 built in. key_in() and keypad_backlight() both send 0x04 with a value in one
// write, and differ in that only key_in() reads a reply.
INSTANTIATE_TEST_SUITE_P(
    Keypad, ModuleMethod,
    testing::Values(
        MethodCase{"Get16", METHOD_VALUES(get16(0x0c)), sixteen_reads, eight_replies(0x0c),
                   eight_values},
        MethodCase{"Averages", METHOD_VALUES(averages()), sixteen_reads, eight_replies(10),
                   eight_values},
        MethodCase{"Deltas", METHOD_VALUES(deltas()), sixteen_reads, eight_replies(11),
                   eight_values},
        MethodCase{"Key", METHOD_RESULT(key()), {200}, {"write 0x03", "read 0xc8"}, "200"},
        MethodCase{
            "KeysWaiting", METHOD_RESULT(keys_waiting()), {3}, {"write 0x02", "read 0x03"}, "3"},
        MethodCase{"ClearKeys", METHOD(clear_keys()), {}, {"write 0x01", "delayus 250"}, ""},
        MethodCase{
            "KeyIn", METHOD_RESULT(key_in(0x55)), {0x81}, {"write 0x04 0x55", "read 0x81"}, "129"},
        MethodCase{"Scan", METHOD_RESULT(scan()), {0x0f}, {"write 0x05", "read 0x0f"}, "15"},
        MethodCase{"KeypadBacklight", METHOD(keypad_backlight(9)), {}, {"write 0x04 0x09"}, ""},
        MethodCase{"RestoreDefaults", METHOD(restore_defaults()), {}, {"write 0x14"}, ""},
        MethodCase{"Sleep", METHOD(sleep()), {}, {"write 0x15"}, ""}),
    ByName());

// The addresses run from 18 to 27 without a gap. The trigger and the repeat take two each, high
// byte at the lower address: 0x1234 puts 0x12 at 18 and 0x34 at 19. Each one-byte setting is given
// a different value, so one stored at its neighbour's address fails.
INSTANTIATE_TEST_SUITE_P(
    Settings, ModuleMethod,
    testing::Values(
        MethodCase{"TriggerHighByteFirst",
                   METHOD(set_trigger(0x1234)),
                   {},
                   setting(18, 0x12) + setting(19, 0x34),
                   ""},
        MethodCase{"Hysteresis", METHOD(set_hysteresis(5)), {}, setting(20, 5), ""},
        MethodCase{"KeyPointer", METHOD(set_key_pointer(6)), {}, setting(21, 6), ""},
        MethodCase{"KeySize", METHOD(set_key_size(7)), {}, setting(22, 7), ""},
        MethodCase{"Debounce", METHOD(set_debounce(8)), {}, setting(23, 8), ""},
        MethodCase{"RepeatHighByteFirst",
                   METHOD(set_repeat(0xabcd)),
                   {},
                   setting(24, 0xab) + setting(25, 0xcd),
                   ""},
        MethodCase{"Timebase", METHOD(set_timebase(9)), {}, setting(26, 9), ""},
        MethodCase{"DefaultBacklight", METHOD(set_default_backlight(10)), {}, setting(27, 10), ""}),
    ByName());

// Row 2 starts at display address 0x40 and columns count from 1, so row 2, column 3 is 0x80 + 0x40
// + 2 = 0xc2. The pause after a text is 5 ms a byte, 10 ms for "Hi". Clearing and homing are slow
// on the display controller, so their 30 ms must stay after the instruction.
INSTANTIATE_TEST_SUITE_P(
    Display, ModuleMethod,
    testing::Values(
        MethodCase{"LcdReset350ms", METHOD(lcd_reset()), {}, {"write 0x1e", "delay 350"}, ""},
        MethodCase{"LcdCommand", METHOD(lcd_command(0x10)), {}, {instruction_line(0x10)}, ""},
        MethodCase{"LcdData", METHOD(lcd_data(0xdf)), {}, {data_line(0xdf)}, ""},
        MethodCase{"Clear30ms", METHOD(clear()), {}, {instruction_line(0x01), "delay 30"}, ""},
        MethodCase{"Home30ms", METHOD(home()), {}, {instruction_line(0x02), "delay 30"}, ""},
        // Column first here, row first in write(): both must land on row 2, column 3.
        MethodCase{
            "SetCursorColumnThenRow", METHOD(set_cursor(3, 2)), {}, {instruction_line(0xc2)}, ""},
        MethodCase{"WriteRowThenColumn",
                   METHOD(write(2, 3, "Hi")),
                   {},
                   {instruction_line(0xc2), data_line('H'), data_line('i'), "delay 10"},
                   ""},
        MethodCase{"Backlight", METHOD(backlight(7)), {}, {"write 0x24 0x07"}, ""},
        MethodCase{"Contrast", METHOD(contrast(0x80)), {}, {"write 0x25 0x80"}, ""},
        MethodCase{"Mode", METHOD(mode(2)), {}, {"write 0x26 0x02"}, ""}),
    ByName());

// In the on/off instruction 0x08, bit 0x04 is the display, 0x02 the cursor and 0x01 the blinking.
// With the display on and the other two off it is 0x0c, which is why NoCursor, NoBlink and Display
// expect the same line. NoAutoscroll and LeftToRight share 0x06 in the same way, and Autoscroll
// adds bit 0x01 to it.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, ModuleMethod,
    testing::Values(
        MethodCase{"Cursor", METHOD(cursor()), {}, {instruction_line(0x0e)}, ""},
        MethodCase{"NoCursor", METHOD(no_cursor()), {}, {instruction_line(0x0c)}, ""},
        MethodCase{"Blink", METHOD(blink()), {}, {instruction_line(0x0d)}, ""},
        MethodCase{"NoBlink", METHOD(no_blink()), {}, {instruction_line(0x0c)}, ""},
        MethodCase{"Display", METHOD(display()), {}, {instruction_line(0x0c)}, ""},
        MethodCase{"NoDisplay", METHOD(no_display()), {}, {instruction_line(0x08)}, ""},
        MethodCase{"ScrollLeft", METHOD(scroll_display_left()), {}, {instruction_line(0x18)}, ""},
        MethodCase{"ScrollRight", METHOD(scroll_display_right()), {}, {instruction_line(0x1c)}, ""},
        MethodCase{"Autoscroll", METHOD(autoscroll()), {}, {instruction_line(0x07)}, ""},
        MethodCase{"NoAutoscroll", METHOD(no_autoscroll()), {}, {instruction_line(0x06)}, ""},
        MethodCase{"LeftToRight", METHOD(left_to_right()), {}, {instruction_line(0x06)}, ""},
        MethodCase{"RightToLeft", METHOD(right_to_left()), {}, {instruction_line(0x04)}, ""}),
    ByName());

// Runs the overloads that write into an array of the caller's, against the same bytes and numbers
// as the cases that return their values.
TEST(ModuleBuffers, SpanOverloadsFillTheCallersArray) {
    Module module = joined(bus_descriptor());
    rec::Script script;
    script.reads = sixteen_reads;
    std::array<uint16_t, 8> values{};
    using Fill = std::function<void(Module &, std::span<uint16_t, 8>)>;
    // Passing the span is what selects the overload that fills it. The third entry gives get16()
    // the command of averages().
    const std::vector<Fill> fills{[](Module &m, std::span<uint16_t, 8> v) { m.averages(v); },
                                  [](Module &m, std::span<uint16_t, 8> v) { m.deltas(v); },
                                  [](Module &m, std::span<uint16_t, 8> v) { m.get16(10, v); }};
    for (const Fill &fill : fills) {
        // Without the zeros, an overload that wrote nothing would pass on the values its
        // predecessor left.
        values.fill(0);
        // Each round needs the sixteen bytes again and an empty log, so the same script is set
        // anew.
        rec::reset(script);
        fill(module, values);
        EXPECT_EQ(joined_values(values), eight_values);
        // One command and sixteen reads.
        EXPECT_EQ(rec::log().size(), 17u);
    }
}

TEST(ModuleBuffers, CreateCharSendsThePatternWithItsPauses) {
    Module module = joined(bus_descriptor());
    // Holds 0x00, 0x80 and 0xff so that a row cut to fewer bits, or a pattern ended at a zero,
    // would show.
    const std::array<uint8_t, 8> pattern{0x1f, 0x11, 0x0a, 0x04, 0x00, 0xff, 0x80, 0x15};
    rec::reset();
    // Slot 9 becomes 9 & 7 = 1, and a slot takes eight bytes from 0x40 on, so the instruction is
    // 0x40 + 1 * 8 = 0x48.
    module.create_char(9, pattern);  // slot & 7
    std::vector<std::string> expected{instruction_line(0x48), "delayus 30"};
    for (uint8_t row : pattern)
        expected = expected + std::vector<std::string>{data_line(row), "delayus 30"};
    EXPECT_EQ(rec::log(), expected);
}

// A string_view ends where its size says, not at a terminator: the bytes
// beyond it must not go out, and texts of every length go out whole, with one
// pause of 5 ms a byte, as lcd_string sends them.
TEST(ModuleText, WritesExactlyTheViewsBytesThenOnePause) {
    // Follows the text directly in the buffer, so a write that ran past the view's end would show
    // up as lines for 'x'.
    const std::string backing(300, 'x');
    Module module = joined(bus_descriptor());
    // The lengths lie closely around 64 and include 0, where the cursor is still placed and a
    // pause of 0 ms still follows.
    for (const size_t length : {0u, 5u, 62u, 63u, 64u, 65u, 200u}) {
        std::string text;
        // Gives bytes from 0x80 to 0xe3: none is zero, which write() refuses, and none is an 'x',
        // so the text can be told from what follows it.
        for (size_t i = 0; i < length; ++i) text += static_cast<char>(0x80 + i % 100);
        const std::string buffer = text + backing;  // no terminator after the text
        rec::reset();
        module.write(1, 1, std::string_view(buffer).substr(0, length));
        std::vector<std::string> expected{instruction_line(0x80)};
        // Where char is signed, 0x80 would reach data_line as -128 without the cast.
        for (const char c : text) expected.push_back(data_line(static_cast<unsigned char>(c)));
        expected.push_back("delay " + std::to_string(5 * length));
        EXPECT_EQ(rec::log(), expected) << "length " << length;
    }
}

TEST(ModuleText, ZeroByteIsRefusedAndNothingSent) {
    Module module = joined(bus_descriptor());
    rec::reset();
    using namespace std::string_literals;
    // The s suffix keeps all five characters. As a plain literal the text would end at the zero
    // and "ab" would go out without complaint. The empty log shows that the text is checked before
    // the cursor is moved.
    EXPECT_THROW(module.write(1, 1, "ab\0cd"s), std::invalid_argument);
    EXPECT_TRUE(rec::log().empty());
}

// The operation runs to its end in spite of the failure and throws afterwards, so a case expects
// both an exception and a complete log.
struct FailureCase : NamedCase {
    std::function<void(Module &)> call;
    rec::Script script;
    std::string operation;                  // what the message names
    std::vector<std::string> expected_log;  // the rest of the operation still goes out
};

// An index counts transactions from 0 since the reset, writes and reads alike: in key() the
// command is 0 and the read is 1. The error is the errno those transactions fail with.
rec::Script failing_at(std::set<long> indices, int error = EREMOTEIO) {
    rec::Script script;
    script.fail_at = std::move(indices);
    script.fail_errno = error;
    return script;
}

class ModuleFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ModuleFailure, ThrowsTheTransactionsErrnoNamingOperationAndAddress) {
    const FailureCase &c = GetParam();
    // An address other than the default of joined(), so the message has to name this module's own.
    Module module = joined(bus_descriptor(), 0x3d);
    rec::reset(c.script);
    try {
        c.call(module);
        // Reached only if the call returned normally.
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), c.script.fail_errno);
        const std::string what = e.what();
        EXPECT_NE(what.find(c.operation), std::string::npos) << what;
        EXPECT_NE(what.find("0x3d"), std::string::npos) << what;
    }
    // Stands after the try block so that the log is compared whether or not the call threw.
    EXPECT_EQ(rec::log(), c.expected_log);
}

// A read for which the script holds no byte gives 0x00, hence the zeros after the failed version
// command. In the text, index 2 is 'b', as the cursor instruction is 0 and 'a' is 1; 'c' still
// goes out, and the pause counts all three bytes, 15 ms. Index 5 is the last of the trigger's six
// writes, so its high byte is already stored when the call throws.
INSTANTIATE_TEST_SUITE_P(
    Transactions, ModuleFailure,
    testing::Values(
        // A failed read would give 255 in C; here no value comes back at all.
        FailureCase{"KeyRead",
                    [](Module &m) { m.key(); },
                    failing_at({1}),
                    "key()",
                    {"write 0x03", "read fail"}},
        FailureCase{"VersionCommand",
                    [](Module &m) { m.version(); },
                    failing_at({0}, ENXIO),
                    "version()",
                    {"write 0xa0 fail", "read 0x00", "read 0x00"}},
        FailureCase{"WriteMidText",
                    [](Module &m) { m.write(1, 1, "abc"); },
                    failing_at({2}),
                    "write()",
                    {instruction_line(0x80), data_line('a'), data_line('b') + " fail",
                     data_line('c'), "delay 15"}},
        FailureCase{"SecondHalfOfTrigger", [](Module &m) { m.set_trigger(0x0102); },
                    failing_at({5}, EIO), "set_trigger()",
                    setting(18, 1) +
                        std::vector<std::string>{"write 0x91", "write 0x13", "write 0x02 fail"}},
        FailureCase{"LastChannelRead", [](Module &m) { m.averages(); }, failing_at({16}),
                    "averages()",
                    [] {
                        // The command is index 0 and the reads are 1 to 16, so fifteen succeed and
                        // the last one fails.
                        std::vector<std::string> log{"write 0x0a"};
                        for (int i = 0; i < 15; ++i) log.push_back("read 0x00");
                        log.push_back("read fail");
                        return log;
                    }()}),
    ByName());

// The status is cleared before each call: a failure the caller left behind
// in the C interface does not make a later method throw.
TEST(ModuleFailure, EarlierFailureInThisThreadIsNotChargedToTheNextCall) {
    Module module = joined(bus_descriptor());
    rec::reset(failing_at({0}));
    // Calls the C function on the same connection, which leaves its error in the status instead of
    // throwing.
    key(module.handle());
    // Without an error left behind, the rest would prove nothing, so the test stops here.
    ASSERT_NE(zentak_error(), 0);
    rec::Script script;
    script.reads = {7};
    // From here the transactions succeed, so an exception from key() could only come from the old
    // status.
    rec::reset(script);
    EXPECT_EQ(module.key(), 7);
}

TEST(ModuleConnection, JoinFailureThrowsWithTheBusPathAndAddress) {
    rec::Script script;
    // Makes the join itself fail, so the constructor throws and there is no module to close.
    script.setup_errno = ENOENT;
    rec::reset(script);
    try {
        Module module(0x3c);
        ADD_FAILURE() << "joined on handle " << module.handle();
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        const std::string what = e.what();
        // Ends before the bus number, so the test does not depend on which bus is the default.
        EXPECT_NE(what.find("0x3c on /dev/i2c-"), std::string::npos) << what;
    }
}

TEST(ModuleConnection, ANameThatIsNoBusIsRefusedBeforeJoining) {
    rec::reset();
    EXPECT_THROW(const Module module("i2c-1", 0x3c), std::system_error);
    // An empty log shows that the name was turned down without trying to join.
    EXPECT_TRUE(rec::log().empty());
}

TEST(ModuleConnection, DestructorClosesTheConnection) {
    const int fd = bus_descriptor();
    {
        // The inner block ends the module's life before the descriptor is checked below; the
        // number was kept outside in fd.
        Module module = joined(fd);
        EXPECT_EQ(module.handle(), fd);
        EXPECT_TRUE(is_open(fd));
    }
    EXPECT_TRUE(is_closed(fd));
}

TEST(ModuleConnection, MovesHandTheConnectionOver) {
    const int first = bus_descriptor();
    const int second = bus_descriptor();
    {
        Module a = joined(first);
        // The number changes owner and the descriptor stays open: b has it, and a reports -1.
        Module b(std::move(a));
        // The moved-from state is what is checked: it owns nothing, and
        // destroying it leaves the connection open.
        // NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        // cppcheck-suppress accessMoved
        EXPECT_EQ(a.handle(), -1);
        EXPECT_EQ(b.handle(), first);
        {
            // cppcheck-suppress accessMoved
            const Module gone(std::move(a));
        }
        // NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        EXPECT_TRUE(is_open(first));

        // Joins on a descriptor of its own, so that the assignment has something to close.
        Module c = joined(second);
        c = std::move(b);  // c's own connection ends, b's is taken over
        EXPECT_TRUE(is_closed(second));
        EXPECT_EQ(c.handle(), first);
        EXPECT_TRUE(is_open(first));
    }
    // The modules end in reverse order, and only c still owns a connection, so it is c that closes
    // first.
    EXPECT_TRUE(is_closed(first));
}

TEST(ModuleConnection, ClosedModuleSendsNothingAndThrowsEbadf) {
    const int fd = bus_descriptor();
    Module module = joined(fd);
    module.close();
    EXPECT_TRUE(is_closed(fd));
    // The module must forget the number as well as close it, since the kernel may give it to
    // another descriptor that a later close would then hit.
    EXPECT_FALSE(module.is_open());
    module.close();  // closing twice does nothing
    rec::reset();
    try {
        // On an open module this sends an instruction and waits 30 ms. The empty log checked below
        // shows that neither happens here.
        module.clear();
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), EBADF);
    }
    // The guard has a name because an unnamed one would end at once; on a closed module there is
    // nothing to hold, and none is made.
    EXPECT_THROW(auto hold = module.hold(), std::system_error);
    EXPECT_TRUE(rec::log().empty());
}

// While this thread holds the module its connection cannot close (EBUSY);
// the guard's end, or release(), lets it go.
TEST(ModuleHold, GuardHoldsUntilItEndsOrReleases) {
    const int fd = bus_descriptor();
    Module module = joined(fd);
    {
        // Outer guard: it lasts to the end of this block and is the one that must still count when
        // the inner one has gone.
        const zentak::Hold hold = module.hold();
        {
            zentak::Hold inner = module.hold();  // nests
            // After the two releases the inner guard's destructor runs too. If more than one of
            // the three gave up a hold, the outer one would be lost and the close() below would
            // succeed.
            inner.release();
            inner.release();  // a second release is no second zentak_release
        }
        try {
            module.close();
            ADD_FAILURE() << "closed while held";
        } catch (const std::system_error &e) {
            EXPECT_EQ(e.code().value(), EBUSY);
        }
        // The refused close() leaves the connection usable, as the next call shows.
        EXPECT_TRUE(is_open(fd));
        rec::reset();
        module.lcd_data('A');  // the holder's own operation does not wait
        EXPECT_EQ(rec::log(), std::vector<std::string>{data_line('A')});
    }
    // The outer guard has ended, so the same call that failed before now goes through.
    module.close();
    EXPECT_TRUE(is_closed(fd));
}

// A failure that outlasts the retry arrives as a BusError with its class,
// and the connection's counts say what it met.
TEST(ModuleFaults, FailureKeepsItsClassAndTheCountsTheTries) {
    Module module = joined(bus_descriptor(), 0x3d);
    module.set_retry(1);
    EXPECT_EQ(module.retry(), 1);
    rec::Script script = failing_at({1, 2, 4, 5}, ENXIO);
    rec::reset(script);
    try {
        module.device_id();
        ADD_FAILURE() << "no exception";
    } catch (const zentak::BusError &e) {
        EXPECT_EQ(e.fault_class(), ZENTAK_FAULT_NO_ANSWER);
        EXPECT_STREQ(e.fault_name(), "no answer");
    }
    EXPECT_EQ(rec::log(),
              (std::vector<std::string>{"write 0xa1", "read fail", "read fail", "delayus 1000",
                                        "write 0xa1", "read fail", "read fail"}));
    rec::Script answers;
    answers.reads = {0x12, 0x34};
    rec::reset(answers);
    EXPECT_EQ(module.device_id(), 0x1234);
    const zentak::FaultCounts counts = module.faults();
    EXPECT_EQ(counts.failures[ZENTAK_FAULT_NO_ANSWER], 4u);
    EXPECT_EQ(counts.retries, 1u);
    EXPECT_EQ(counts.recovered, 0u);
    EXPECT_THROW(module.set_retry(11), zentak::BusError);
}

}  // namespace
