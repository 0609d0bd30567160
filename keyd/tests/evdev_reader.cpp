// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak_evread: what a program reading an input device sees of it, for the
// kernel test. Prints the device's name and every key it declares, then
// waits for the first press of a key and its release and prints both:
//
//   zentak_evread DEVICE SECONDS
//   name: zentak keypad
//   keys: KEY_ESC KEY_ENTER
//   press KEY_ENTER
//   release KEY_ENTER
//
// Status 0 when a press and its release came within SECONDS, 1 otherwise.
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

long long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("Usage: zentak_evread DEVICE SECONDS\n", stderr);
        return 1;
    }
    const int fd = open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    libevdev *device = nullptr;
    const int made = fd < 0 ? -errno : libevdev_new_from_fd(fd, &device);
    if (made < 0) {
        std::fprintf(stderr, "zentak_evread: %s: %s\n", argv[1], std::strerror(-made));
        return 1;
    }
    // Freed on every way out, so a leak checker has nothing to report.
    const std::unique_ptr<libevdev, decltype(&libevdev_free)> owned(device, libevdev_free);
    std::printf("name: %s\nkeys:", libevdev_get_name(device));
    for (unsigned code = 0; code <= KEY_MAX; ++code)
        if (libevdev_has_event_code(device, EV_KEY, code))
            std::printf(" %s", libevdev_event_code_get_name(EV_KEY, code));
    std::printf("\n");
    std::fflush(stdout);

    const long long deadline = now_ms() + std::atoll(argv[2]) * 1000;
    int pressed = -1;  // the key pressed, until its release
    while (now_ms() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(deadline - now_ms())) <= 0) continue;
        input_event event{};
        int result;
        while ((result = libevdev_next_event(device, LIBEVDEV_READ_FLAG_NORMAL, &event)) ==
               LIBEVDEV_READ_STATUS_SUCCESS) {
            if (event.type != EV_KEY) continue;
            const char *name = libevdev_event_code_get_name(EV_KEY, event.code);
            // A release whose press came before this reader opened the device
            // is not the pair looked for.
            if (event.value == 1 && pressed < 0) {
                pressed = event.code;
                std::printf("press %s\n", name);
            } else if (event.value == 0 && pressed == event.code) {
                std::printf("release %s\n", name);
                return 0;
            }
        }
        if (result != -EAGAIN) {
            std::fprintf(stderr, "zentak_evread: reading %s: %s\n", argv[1],
                         std::strerror(-result));
            return 1;
        }
    }
    std::fprintf(stderr, "zentak_evread: no press and release within %s s\n", argv[2]);
    return 1;
}
