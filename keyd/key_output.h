// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Where zentak_keyd's keys go: an input device of the kernel's own (uinput,
// through libevdev), or for --dry-run lines of text on standard output.
#ifndef ZENTAK_KEYD_KEY_OUTPUT_H
#define ZENTAK_KEYD_KEY_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct libevdev_uinput;

namespace keyd {

class KeyOutput {
  public:
    virtual ~KeyOutput() = default;
    // A press and a release of key for the module's code; false with error set.
    virtual bool send(uint8_t code, int key, std::string &error) = 0;
};

// The input device, removed again when this is destroyed.
class UinputKeys : public KeyOutput {
  public:
    // Longest name the kernel keeps for an input device (uinput's limit, less its terminator).
    static constexpr size_t max_name = 79;

    // A device called name, at phys ("zentak/i2c-1-3c", which the udev rule
    // links), that declares exactly keys and sends each key's module code as
    // its scan code (MSC_SCAN); nullptr with error set (the system's reason
    // and a hint) when it cannot be made.
    static std::unique_ptr<UinputKeys> create(const std::string &name, const std::string &phys,
                                              const std::vector<int> &keys, std::string &error);
    ~UinputKeys() override;
    UinputKeys(const UinputKeys &) = delete;
    UinputKeys &operator=(const UinputKeys &) = delete;

    bool send(uint8_t code, int key, std::string &error) override;
    // /dev/input/eventN, or "" where the kernel's sysfs does not tell.
    std::string node() const;

  private:
    UinputKeys(libevdev_uinput *device, int fd) : device_(device), fd_(fd) {}
    libevdev_uinput *device_;
    int fd_;
};

// One line a key event: "code 5: KEY_5 press", "code 5: KEY_5 release".
class PrintedKeys : public KeyOutput {
  public:
    // Each line after label ("1-3c: " for an instance's daemon; empty
    // otherwise), so that several daemons' lines in one journal tell apart.
    explicit PrintedKeys(std::FILE *out, std::string label = "")
        : out_(out), label_(std::move(label)) {}
    bool send(uint8_t code, int key, std::string &error) override;

  private:
    std::FILE *out_;
    std::string label_;
};

}  // namespace keyd

#endif
