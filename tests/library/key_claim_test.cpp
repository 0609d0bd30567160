// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The key claim between processes: the recorder's connections on a device
// of the test's own, which carries the locks as a bus device would, and a
// forked process as the other program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/recorder.h"
#include "zentak/zentak.h"

namespace {

// A character device of the test's own that carries locks as a bus device
// does: the far end of a pseudo-terminal, kept open for the whole run.
std::string device_file() {
    static const std::string path = [] {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
        return std::string(ptsname(master));
    }();
    return path;
}

// A connection through the recorder whose handle is a descriptor of the file.
int join(uint8_t address) {
    rec::Script script;
    script.setup_result = open(device_file().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    rec::reset(script);
    return zentak_join(address);
}

// A new log, and the replies the module gives from now on.
void replies(const std::vector<int> &reads) {
    rec::Script script;
    script.reads = reads;
    rec::reset(script);
}

std::string own_name() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Another program on the same device: it joins the module at address, takes
// its keys and does what the test asks, then waits until it is ended.
class OtherProcess {
  public:
    explicit OtherProcess(uint8_t address, const std::function<void(int)> &then = {}) {
        device_file();  // named before the fork, so both use the one file
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            const int handle = join(address);
            const char claimed = zentak_claim_keys(handle) == 0 ? 'y' : 'n';
            if (then) then(handle);
            (void)!write(up[1], &claimed, 1);
            char end;
            (void)!read(down[0], &end, 1);
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        to_child_ = down[1];
        char claimed = 0;
        claimed_ = read(up[0], &claimed, 1) == 1 && claimed == 'y';
        close(up[0]);
    }
    ~OtherProcess() { end(SIGKILL); }
    OtherProcess(const OtherProcess &) = delete;
    OtherProcess &operator=(const OtherProcess &) = delete;

    bool claimed() const { return claimed_; }
    pid_t pid() const { return pid_; }
    // Ends it with signal and waits for it to be gone.
    void end(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        close(to_child_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    bool claimed_ = false;
};

struct KeyOperation {
    const char *name;
    std::function<int(int)> call;  // its result, -1 for none
    const char *first_write;       // its first transaction, when it may go out
};

const KeyOperation key_operations[] = {
    {"key", [](int h) { return key(h); }, "write 0x03"},
    {"keyIn", [](int h) { return keyIn(h, 0x21); }, "write 0x04 0x21"},
    {"clrBuf", [](int h) { return clrBuf(h), -1; }, "write 0x01"},
};

TEST(KeyClaim, WhileAnotherProcessHoldsItKeyOperationsSendNothingAndSayEbusy) {
    OtherProcess other(0x3c);
    ASSERT_TRUE(other.claimed());
    const int handle = join(0x3c);
    ASSERT_GE(handle, 0);
    for (const KeyOperation &op : key_operations) {
        replies({});
        zentak_clearError();
        const int result = op.call(handle);
        EXPECT_EQ(zentak_error(), EBUSY) << op.name;
        EXPECT_TRUE(rec::log().empty()) << op.name << ": " << testing::PrintToString(rec::log());
        if (result != -1) {
            EXPECT_EQ(result, 0) << op.name;
        }
    }
    // Asking how many keys wait takes none, so it goes out.
    replies({4});
    zentak_clearError();
    EXPECT_EQ(keysBuf(handle), 4);
    EXPECT_EQ(zentak_error(), 0);
    EXPECT_EQ(zentak_claim_keys(handle), -1);
    EXPECT_EQ(errno, EBUSY);
    zentak_close(handle);
}

TEST(KeyClaim, OthersLearnTheHoldersPidNameAndWhereToReadTheKeys) {
    OtherProcess other(0x3c);
    ASSERT_TRUE(other.claimed());
    const int handle = join(0x3c);
    int32_t pid = 0;
    char name[64] = "";
    EXPECT_EQ(zentak_keys_holder(handle, &pid, name, sizeof name), 1);
    EXPECT_EQ(pid, other.pid());
    EXPECT_EQ(std::string(name), own_name());

    char path[128];
    char bus[128];
    ASSERT_EQ(zentak_key_device(handle, path, sizeof path), 0);
    ASSERT_EQ(zentak_bus_path(nullptr, bus, sizeof bus), 0);
    const std::string bus_name = std::strrchr(bus, '/') + 1;
    EXPECT_EQ(std::string(path), "/dev/input/by-zentak/" + bus_name + "-3c");
    char small[8];
    EXPECT_EQ(zentak_key_device(handle, small, sizeof small), -1);
    EXPECT_EQ(errno, ERANGE);

    char note[512];
    EXPECT_EQ(zentak_keys_note(handle, note, sizeof note), 1);
    // No keyd's device here, so the note says to stop the holder.
    EXPECT_EQ(std::string(note), "the keys of 0x3c on " + std::string(bus) + " are read by " +
                                     own_name() + " (pid " + std::to_string(other.pid()) +
                                     "); stop it to read them here");
    zentak_close(handle);
}

TEST(KeyClaim, AHolderKilledLeavesTheKeysToTheNextReaderAtOnce) {
    OtherProcess other(0x3c);
    ASSERT_TRUE(other.claimed());
    const int handle = join(0x3c);
    zentak_clearError();
    key(handle);
    EXPECT_EQ(zentak_error(), EBUSY);
    other.end(SIGKILL);

    replies({7});
    zentak_clearError();
    EXPECT_EQ(key(handle), 7);
    EXPECT_EQ(zentak_error(), 0);
    EXPECT_EQ(rec::log(), (std::vector<std::string>{"write 0x03", "read 0x07"}));
    int32_t pid = -1;
    EXPECT_EQ(zentak_keys_holder(handle, &pid, nullptr, 0), 0);
    zentak_close(handle);
}

TEST(KeyClaim, EachAddressOnABusHasAClaimOfItsOwn) {
    OtherProcess other(0x3c);
    ASSERT_TRUE(other.claimed());
    const int handle = join(0x3d);
    replies({9});
    zentak_clearError();
    EXPECT_EQ(key(handle), 9);
    EXPECT_EQ(zentak_error(), 0);
    EXPECT_EQ(zentak_keys_holder(handle, nullptr, nullptr, 0), 0);
    zentak_close(handle);
}

TEST(KeyClaim, TheClaimLastsUntilTheProcesssLastConnectionToTheModuleEnds) {
    const int first = join(0x3c);
    const int second = join(0x3c);
    ASSERT_EQ(zentak_claim_keys(first), 0);
    // This process's other connection takes keys under the same claim.
    replies({3});
    zentak_clearError();
    EXPECT_EQ(key(second), 3);
    EXPECT_EQ(zentak_error(), 0);

    zentak_close(first);
    {
        OtherProcess other(0x3c);
        EXPECT_FALSE(other.claimed());
    }
    zentak_close(second);
    OtherProcess other(0x3c);
    EXPECT_TRUE(other.claimed());
}

TEST(KeyClaim, ReleasedKeysGoToTheNextProcessThatAsks) {
    const int handle = join(0x3c);
    ASSERT_EQ(zentak_claim_keys(handle), 0);
    ASSERT_EQ(zentak_release_keys(handle), 0);
    {
        OtherProcess other(0x3c);
        EXPECT_TRUE(other.claimed());
        zentak_clearError();
        key(handle);
        EXPECT_EQ(zentak_error(), EBUSY);
    }
    // Free again: the next key operation takes the claim by itself.
    replies({0});
    zentak_clearError();
    key(handle);
    EXPECT_EQ(zentak_error(), 0);
    OtherProcess late(0x3c);
    EXPECT_FALSE(late.claimed());
    zentak_close(handle);
}

TEST(KeyClaim, TheHoldersNameSurvivesItsClosingAnotherConnectionToTheDevice) {
    // Closing any descriptor of a file drops a process's record locks on it,
    // which is where the holder's pid is kept: the library puts it back.
    OtherProcess other(0x3c, [](int) {
        const int passing = join(0x3d);
        zentak_close(passing);
    });
    ASSERT_TRUE(other.claimed());
    const int handle = join(0x3c);
    int32_t pid = 0;
    EXPECT_EQ(zentak_keys_holder(handle, &pid, nullptr, 0), 1);
    EXPECT_EQ(pid, other.pid());
    zentak_close(handle);
}

TEST(KeyClaim, AChildOfTheHolderDoesNotTakeItsKeys) {
    // The child shares the holder's descriptor, and so the lock itself.
    const int handle = join(0x3c);
    ASSERT_EQ(zentak_claim_keys(handle), 0);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    if (child == 0) {
        replies({6});
        zentak_clearError();
        const char got =
            key(handle) == 0 && zentak_error() == EBUSY && rec::log().empty() ? 'y' : 'n';
        (void)!write(result[1], &got, 1);
        _exit(0);
    }
    close(result[1]);
    char got = 0;
    EXPECT_EQ(read(result[0], &got, 1), 1);
    EXPECT_EQ(got, 'y') << "the child took a key of its parent's claim";
    close(result[0]);
    waitpid(child, nullptr, 0);
    zentak_close(handle);
}

TEST(KeyClaim, TheClaimEndsWithItsHolderThoughAChildOfItLivesOn) {
    // The holder forks a child that keeps its connection open, and ends.
    int child_lives[2], child_runs[2];
    ASSERT_EQ(pipe(child_lives), 0);
    ASSERT_EQ(pipe(child_runs), 0);
    OtherProcess holder(0x3c, [&](int) {
        if (fork() == 0) {
            close(child_lives[1]);
            (void)!write(child_runs[1], "r", 1);
            char end;
            (void)!read(child_lives[0], &end, 1);
            _exit(0);
        }
        char runs;
        (void)!read(child_runs[0], &runs, 1);
    });
    close(child_runs[0]);
    close(child_runs[1]);
    close(child_lives[0]);
    ASSERT_TRUE(holder.claimed());
    holder.end(SIGKILL);
    const int handle = join(0x3c);
    ASSERT_GE(handle, 0);
    int32_t pid = -1;
    EXPECT_EQ(zentak_keys_holder(handle, &pid, nullptr, 0), 0) << "held by pid " << pid;
    EXPECT_EQ(zentak_claim_keys(handle), 0);
    zentak_close(handle);
    close(child_lives[1]);
}

TEST(KeyClaim, AHandleThatIsNoDeviceHasNoClaim) {
    // A test provider's handle can be any descriptor the process has, such
    // as a file other processes have too: it must not be a claim they share.
    char name[] = "/tmp/zentak-claim-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    OtherProcess other(0x3c, [&](int) {
        rec::Script script;
        script.setup_result = open(name, O_RDWR | O_CLOEXEC);
        rec::reset(script);
        const int on_file = zentak_join(0x3c);
        if (key(on_file) != 0 || zentak_error() != 0) std::abort();
    });
    rec::Script script;
    script.reads = {8};
    script.setup_result = file;
    rec::reset(script);
    const int handle = zentak_join(0x3c);
    EXPECT_EQ(key(handle), 8);
    EXPECT_EQ(zentak_error(), 0);
    unlink(name);
    zentak_close(handle);
}

TEST(KeyClaim, ATestBusWithoutDescriptorsHasNoClaim) {
    rec::Script script;
    script.reads = {5};
    script.setup_result = 900;
    rec::reset(script);
    const int handle = zentak_join(0x3c);
    ASSERT_EQ(handle, 900);
    EXPECT_EQ(zentak_claim_keys(handle), 0);
    EXPECT_EQ(key(handle), 5);
    EXPECT_EQ(zentak_keys_holder(handle, nullptr, nullptr, 0), 0);
    zentak_close(handle);
}

}  // namespace
