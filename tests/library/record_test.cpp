// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The interruption record: a child process stops in the middle of a unit
// (it ends without finishing it), and the next holder's recovery sends what
// the module still needs, on the recorder, and says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/cases.h"
#include "tests/support/recorder.h"
#include "zentak/record.h"
#include "zentak/zentak.h"

namespace {

using zentak_record::Record;

// A character device node of the test's own (the record is kept for bus
// devices only), root's and not writable by others, in a fresh folder.
class DeviceNode {
  public:
    DeviceNode() {
        char folder[] = "/tmp/zentak-record-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        path_ = folder_ + "/i2c";
        if (mknod(path_.c_str(), S_IFCHR | 0660, makedev(1, 3)) != 0) return;
        ok_ = stat(path_.c_str(), &status_) == 0;
    }
    ~DeviceNode() {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    DeviceNode(const DeviceNode &) = delete;
    DeviceNode &operator=(const DeviceNode &) = delete;
    bool ok() const { return ok_; }
    const struct stat &status() const { return status_; }

  private:
    std::string folder_, path_;
    struct stat status_ {};
    bool ok_ = false;
};

// Where open() keeps the records of node's modules.
std::string record_path(const DeviceNode &node) {
    char path[128];
    std::snprintf(path, sizeof path, "/run/lock/zentak.%llx.%llu",
                  static_cast<unsigned long long>(node.status().st_dev),
                  static_cast<unsigned long long>(node.status().st_ino));
    return path;
}

// Runs cut in a child that ends at once after it, as SIGKILL would end it.
void in_stopped_child(const std::function<void()> &cut) {
    const pid_t pid = fork();
    if (pid == 0) {
        cut();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

struct CutCase : NamedCase {
    std::function<void(Record *)> cut;
    std::vector<std::string> sent;  // by the recovery
    std::string told;               // on standard error ("" for nothing)
};

class Recovery : public testing::TestWithParam<CutCase> {};

TEST_P(Recovery, SendsWhatTheModuleStillNeeds) {
    const CutCase &c = GetParam();
    const DeviceNode node;
    if (!node.ok()) GTEST_SKIP() << "no device node of our own (mknod needs root)";
    Record *record = zentak_record::open(node.status(), 0x3c);
    if (record == nullptr) GTEST_SKIP() << "no /run/lock that this user may write";
    zentak_record::recover(record, 900);  // a fresh record
    in_stopped_child([&] { c.cut(record); });
    rec::reset();
    testing::internal::CaptureStderr();
    zentak_record::recover(record, 900);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rec::log(), c.sent);
    EXPECT_EQ(told, c.told);
    // Done once: the next holder finds nothing left.
    rec::reset();
    zentak_record::recover(record, 900);
    EXPECT_TRUE(rec::log().empty());
    zentak_record::close(record, 0x3c);
    unlink(record_path(node).c_str());
}

// A settings write of address 21 (keyPtr) and value 7, cut after `made`
// one-byte writes returned, and the next one begun when in_flight.
std::function<void(Record *)> write_cut(int made, bool in_flight) {
    return [=](Record *r) {
        new zentak_record::Exchange(r, true, {0x91, 21, 7});  // never ended
        for (int i = 0; i < made; ++i) zentak_record::step_begins(), zentak_record::step_done();
        if (in_flight) zentak_record::step_begins();
    };
}

const char *const completed =
    "zentak: the previous program was stopped while writing setting 21 (keyPtr); its write is "
    "now complete\n";
const char *const to_check =
    "zentak: the previous program was stopped while writing setting 21 (keyPtr); check it: zentak "
    "get keyPtr\n";

INSTANTIATE_TEST_SUITE_P(
    Cuts, Recovery,
    testing::Values(
        CutCase{"NothingSentYet", write_cut(0, false), {}, ""},
        CutCase{"AfterTheCommandTheAddressAndValueFollow",
                write_cut(1, false),
                {"write 0x15", "write 0x07"},
                completed},
        CutCase{"AfterTheAddressTheValueFollows", write_cut(2, false), {"write 0x07"}, completed},
        CutCase{"AWriteInFlightEndsTheExchangeAndWritesAgain",
                write_cut(1, true),
                {"write 0x1f 0x00", "write 0x91", "write 0x15", "write 0x07"},
                to_check},
        CutCase{"TheValueInFlightIsWrittenAgain",
                write_cut(2, true),
                {"write 0x1f 0x00", "write 0x91", "write 0x15", "write 0x07"},
                to_check},
        CutCase{"BetweenTheHalvesOf16BitsTheLowHalfFollows",
                [](Record *r) {
                    new zentak_record::Exchange(r, true, {0x91, 18, 0x03, 0x91, 19, 0xe8});
                    for (int i = 0; i < 3; ++i)
                        zentak_record::step_begins(), zentak_record::step_done();
                },
                {"write 0x91", "write 0x13", "write 0xe8"},
                "zentak: the previous program was stopped while writing setting 18 (trigger); its "
                "write is now complete\n"},
        CutCase{"AReadWaitingForItsAddressGetsIt",
                [](Record *r) {
                    new zentak_record::Exchange(r, false, {0x90, 20});
                    zentak_record::step_begins(), zentak_record::step_done();
                },
                {"write 0x14"},
                ""},
        CutCase{"AReadInFlightIsEnded",
                [](Record *r) {
                    new zentak_record::Exchange(r, false, {0x90, 20});
                    zentak_record::step_begins();
                },
                {"write 0x1f 0x00"},
                ""},
        // Not stopped: a write failed, the program broke the exchange off
        // and went on. The module may wait for that byte still; the next
        // holder ends the exchange and sends nothing of it again, nor says
        // anything (the program that failed said so).
        CutCase{"AWriteThatFailedIsEndedNotMadeAgain",
                [](Record *r) {
                    {
                        const zentak_record::Exchange broken(r, true, {0x91, 20, 7});
                        zentak_record::step_begins(), zentak_record::step_done();
                        zentak_record::step_begins(), zentak_record::step_failed();
                    }
                    _exit(0);
                },
                {"write 0x1f 0x00"},
                ""},
        CutCase{"AnExchangeThatEndedWholeLeavesNothing",
                [](Record *r) {
                    {
                        const zentak_record::Exchange whole(r, false, {0x90, 20});
                        zentak_record::step_begins(), zentak_record::step_done();
                        zentak_record::step_begins(), zentak_record::step_done();
                    }
                    _exit(0);
                },
                {},
                ""}),
    ByName());

// The module does not answer yet when the next holder would end a broken
// exchange: it stays in the record until a holder can.
TEST(Recovery, AnEndThatFailedIsTriedByTheNextHolder) {
    const DeviceNode node;
    if (!node.ok()) GTEST_SKIP() << "no device node of our own (mknod needs root)";
    Record *record = zentak_record::open(node.status(), 0x3c);
    if (record == nullptr) GTEST_SKIP() << "no /run/lock that this user may write";
    zentak_record::recover(record, 900);
    in_stopped_child([&] {
        const zentak_record::Exchange broken(record, false, {0x90, 20});
        zentak_record::step_begins(), zentak_record::step_failed();
    });
    rec::Script down;
    down.fail_from = 0;
    rec::reset(down);
    zentak_record::recover(record, 900);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"write 0x1f 0x00 fail"}));
    // The holder whose end failed sends nothing of its own before the end:
    // not while the module does not answer, and the end first once it does.
    rec::reset(down);
    lcd_bl(900, 9);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"write 0x1f 0x00 fail"}));
    rec::reset();
    lcd_bl(900, 9);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"write 0x1f 0x00", "write 0x24 0x09"}));
    rec::reset();
    lcd_bl(900, 9);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"write 0x24 0x09"}));
    rec::reset();
    zentak_record::recover(record, 900);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"write 0x1f 0x00"}));
    rec::reset();
    zentak_record::recover(record, 900);
    EXPECT_TRUE(rec::log().empty());
    zentak_record::close(record, 0x3c);
    unlink(record_path(node).c_str());
}

TEST(Recovery, WaitsForTheRestOfAPauseThatWasCut) {
    const DeviceNode node;
    if (!node.ok()) GTEST_SKIP() << "no device node of our own (mknod needs root)";
    Record *record = zentak_record::open(node.status(), 0x3c);
    if (record == nullptr) GTEST_SKIP() << "no /run/lock that this user may write";
    zentak_record::recover(record, 900);
    in_stopped_child([&] { (new zentak_record::Pause(record, 200'000'000))->started(); });
    const auto start = std::chrono::steady_clock::now();
    zentak_record::recover(record, 900);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    zentak_record::close(record, 0x3c);
    unlink(record_path(node).c_str());
}

// A record that another user could have written is not acted on.
TEST(Recovery, ARecordAnotherUserMayWriteIsNotUsed) {
    const DeviceNode node;
    if (!node.ok()) GTEST_SKIP() << "no device node of our own (mknod needs root)";
    Record *record = zentak_record::open(node.status(), 0x3d);
    if (record == nullptr) GTEST_SKIP() << "no /run/lock that this user may write";
    zentak_record::close(record, 0x3d);
    const std::string name = record_path(node);
    const char *path = name.c_str();
    ASSERT_EQ(chown(path, 65534, 65534), 0);
    ASSERT_EQ(chmod(path, 0666), 0);
    EXPECT_EQ(zentak_record::open(node.status(), 0x3d), nullptr);
    ASSERT_EQ(chmod(path, 0644), 0);
    EXPECT_EQ(zentak_record::open(node.status(), 0x3d), nullptr);
    unlink(path);
}

}  // namespace
