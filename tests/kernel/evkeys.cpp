// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_evkeys: the keys a reader of zentak_keyd's input device gets, for
// the kernel test, and how long a key takes from the module's buffer to it.
//
//   zentak_evkeys read DEVICE SECONDS
//       The device's name and phys, then each press with the module's code
//       (MSC_SCAN) and each release, until SECONDS have passed or the device
//       is removed (its daemon stopped):
//         name: zentak keypad 1-3c
//         phys: zentak/i2c-1-3c
//         press KEY_3 code 3
//         release KEY_3
//   zentak_evkeys lag DEVICE BUS ADDRESS KEYS INTERVAL_MS
//       KEYS times: after a random wait within INTERVAL_MS (so that a key
//       meets the daemon's poll at any phase), sets the i2c-stub chip's
//       count register to 1 (a code waits), waits for the press on DEVICE,
//       sets the count back to 0 and reads the device quiet again. One line
//       per key, in CLOCK_MONOTONIC microseconds:
//         key 1 written 1234567 stamped 1250001 read 1250100 extra 0
//       written: before the count was set; stamped: the event's own time
//       (switched to CLOCK_MONOTONIC); read: when this reader had it; extra:
//       presses after the first (a poll that found the count still set).
//
// Status 0 when every key came (within a second each), 1 otherwise.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

namespace {

// The stub's register that the daemon's count command reads.
constexpr unsigned char count_register = 0x02;

long long now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

[[noreturn]] void die_perror(const std::string &what) {
    std::fprintf(stderr, "zentak_evkeys: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

int open_device_or_die(const char *path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) die_perror(path);
    return fd;
}

// The kernel's own key names would need a table; the test's keys are the
// default key map's KEY_1 to KEY_8, the rest by number.
std::string key_name(unsigned code) {
    if (code >= KEY_1 && code <= KEY_8) return "KEY_" + std::to_string(code - KEY_1 + 1);
    return "key " + std::to_string(code);
}

// The next event within timeout_ms: 1, 0 when none came, -1 when the device
// is gone.
int next_event(int fd, int timeout_ms, input_event &event) {
    const long long deadline = now_us() + timeout_ms * 1000LL;
    for (;;) {
        const ssize_t got = read(fd, &event, sizeof event);
        if (got == static_cast<ssize_t>(sizeof event)) return 1;
        if (got < 0 && errno == ENODEV) return -1;
        if (got >= 0 || errno != EAGAIN) die_perror("reading the input device");
        const long long left = deadline - now_us();
        if (left <= 0) return 0;
        pollfd ready{fd, POLLIN, 0};
        poll(&ready, 1, static_cast<int>((left + 999) / 1000));
    }
}

int read_keys(const char *path, int seconds) {
    // A line at a time, so that a reader stopped early has said what it got.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int fd = open_device_or_die(path);
    char text[256] = {};
    if (ioctl(fd, EVIOCGNAME(sizeof text - 1), text) < 0) die_perror("EVIOCGNAME");
    std::printf("name: %s\n", text);
    std::memset(text, 0, sizeof text);
    if (ioctl(fd, EVIOCGPHYS(sizeof text - 1), text) < 0) die_perror("EVIOCGPHYS");
    std::printf("phys: %s\n", text);
    std::fflush(stdout);
    const long long deadline = now_us() + seconds * 1000000LL;
    int scan = -1;  // the code of the press that follows, from its MSC_SCAN
    input_event event{};
    for (long long left; (left = deadline - now_us()) > 0;) {
        const int got = next_event(fd, static_cast<int>(left / 1000) + 1, event);
        if (got < 0) break;
        if (got == 0) continue;
        if (event.type == EV_MSC && event.code == MSC_SCAN) scan = event.value;
        if (event.type != EV_KEY) continue;
        if (event.value == 1)
            std::printf("press %s code %d\n", key_name(event.code).c_str(), scan);
        else if (event.value == 0)
            std::printf("release %s\n", key_name(event.code).c_str());
        scan = -1;
    }
    return 0;
}

void set_count_or_die(int bus, unsigned char value) {
    i2c_smbus_data data{};
    data.byte = value;
    i2c_smbus_ioctl_data args{I2C_SMBUS_WRITE, count_register, I2C_SMBUS_BYTE_DATA, &data};
    if (ioctl(bus, I2C_SMBUS, &args) < 0) die_perror("writing the stub's count register");
}

int key_lag(const char *path, const char *bus_path, long address, int keys, int interval_ms) {
    const int fd = open_device_or_die(path);
    int clock = CLOCK_MONOTONIC;
    if (ioctl(fd, EVIOCSCLOCKID, &clock) < 0) die_perror("EVIOCSCLOCKID");
    const int bus = open(bus_path, O_RDWR | O_CLOEXEC);
    if (bus < 0) die_perror(bus_path);
    if (ioctl(bus, I2C_SLAVE, address) < 0) die_perror("I2C_SLAVE");
    // The same phases on every run, so that two runs' figures compare.
    std::mt19937 random(12345);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    std::uniform_int_distribution<int> phase(0, interval_ms * 1000);
    input_event event{};
    int status = 0;
    // Quiet first, so that no earlier event is taken for the first key's;
    // each key ends with the device quiet again.
    while (next_event(fd, interval_ms + 10, event) == 1) {
    }
    for (int key = 1; key <= keys; ++key) {
        usleep(static_cast<useconds_t>(phase(random)));
        const long long written = now_us();
        set_count_or_die(bus, 1);
        long long stamped = 0, got = 0;
        while (stamped == 0 && next_event(fd, 1000, event) == 1)
            if (event.type == EV_KEY && event.value == 1) {
                got = now_us();
                stamped = event.input_event_sec * 1000000LL + event.input_event_usec;
            }
        set_count_or_die(bus, 0);
        if (stamped == 0) {
            std::printf("key %d written %lld: no press within 1 s\n", key, written);
            status = 1;
            continue;
        }
        int extra = 0;
        while (next_event(fd, interval_ms + 10, event) == 1)
            if (event.type == EV_KEY && event.value == 1) ++extra;
        std::printf("key %d written %lld stamped %lld read %lld extra %d\n", key, written, stamped,
                    got, extra);
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "read" && argc == 4) return read_keys(argv[2], std::atoi(argv[3]));
    if (mode == "lag" && argc == 7)
        return key_lag(argv[2], argv[3], std::strtol(argv[4], nullptr, 0), std::atoi(argv[5]),
                       std::atoi(argv[6]));
    std::fputs(
        "Usage: zentak_evkeys read DEVICE SECONDS\n"
        "       zentak_evkeys lag DEVICE BUS ADDRESS KEYS INTERVAL_MS\n",
        stderr);
    return 1;
}
