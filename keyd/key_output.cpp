// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Keys as uinput events through libevdev, or as text.
#include "keyd/key_output.h"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "daemon/keymap.h"

namespace keyd {

namespace {

std::string creation_hint(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
            return "; no /dev/uinput: load the kernel's uinput module (modprobe uinput)";
        case EACCES:
        case EPERM:
            return "; /dev/uinput needs group input (the udev rule that comes with zentak_keyd "
                   "sets it) and a user in that group, or root";
        default:
            return "";
    }
}

}  // namespace

std::unique_ptr<UinputKeys> UinputKeys::create(const std::string &name, const std::string &phys,
                                               const std::vector<int> &keys, std::string &error) {
    libevdev *description = libevdev_new();
    if (description == nullptr) {
        error = "cannot describe the input device: out of memory";
        return nullptr;
    }
    libevdev_set_name(description, name.c_str());
    libevdev_set_id_bustype(description, BUS_I2C);
    libevdev_enable_event_type(description, EV_MSC);
    libevdev_enable_event_code(description, EV_MSC, MSC_SCAN, nullptr);
    libevdev_enable_event_type(description, EV_KEY);
    for (const int key : keys)
        libevdev_enable_event_code(description, EV_KEY, static_cast<unsigned>(key), nullptr);
    // The phys goes to uinput before the device is made, on a descriptor of
    // our own: libevdev does not hand it on to every kernel.
    const int fd = open("/dev/uinput", O_RDWR | O_CLOEXEC);
    int result = fd >= 0 ? 0 : -errno;
    if (result == 0 && !phys.empty() && ioctl(fd, UI_SET_PHYS, phys.c_str()) < 0) result = -errno;
    libevdev_uinput *device = nullptr;
    if (result == 0) result = libevdev_uinput_create_from_device(description, fd, &device);
    libevdev_free(description);  // the device keeps what it needs
    if (result < 0) {
        if (fd >= 0) close(fd);
        error = std::string("cannot create the input device through /dev/uinput: ") +
                std::strerror(-result) + creation_hint(-result);
        return nullptr;
    }
    return std::unique_ptr<UinputKeys>(new UinputKeys(device, fd));
}

UinputKeys::~UinputKeys() {
    libevdev_uinput_destroy(device_);
    close(fd_);
}

bool UinputKeys::send(uint8_t code, int key, std::string &error) {
    // Each state change is a report of its own, so a reader sees the press
    // before the release even if it only looks at whole reports.
    // The press carries the module's code, so that a reader tells the codes
    // apart whatever the key map made of them.
    for (const int value : {1, 0}) {
        int result = value == 1 ? libevdev_uinput_write_event(device_, EV_MSC, MSC_SCAN, code) : 0;
        if (result == 0)
            result =
                libevdev_uinput_write_event(device_, EV_KEY, static_cast<unsigned>(key), value);
        if (result == 0) result = libevdev_uinput_write_event(device_, EV_SYN, SYN_REPORT, 0);
        if (result < 0) {
            error = "cannot send " + std::string(zentak::daemon::key_name(key)) + " for key code " +
                    std::to_string(code) + " to the input device: " + std::strerror(-result);
            return false;
        }
    }
    return true;
}

std::string UinputKeys::node() const {
    const char *node = libevdev_uinput_get_devnode(device_);
    return node != nullptr ? node : "";
}

bool PrintedKeys::send(uint8_t code, int key, std::string &error) {
    const char *name = zentak::daemon::key_name(key);
    const char *label = label_.c_str();
    std::fprintf(out_, "%scode %u: %s press\n%scode %u: %s release\n", label, code, name, label,
                 code, name);
    if (std::fflush(out_) != 0 || std::ferror(out_)) {
        error = std::string("cannot write to standard output: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace keyd
