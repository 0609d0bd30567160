// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/provider.h"

#include <cerrno>
#include <memory>

#include "bus/wiringpi.h"

namespace emu {

namespace {

struct Provider {
    Module module;
    Bus bus;
    Nanos clock = 0;
    Provider(uint8_t address, uint64_t fail_after) : bus(module, address, fail_after) {}
};

std::unique_ptr<Provider> &current() {
    static std::unique_ptr<Provider> provider = std::make_unique<Provider>(0x3c, 0);
    return provider;
}

// A bus result (a value, or a negative errno) as wiringPi gives it: -1 with
// errno set.
int as_wiringpi(int result) {
    if (result >= 0) return result;
    errno = -result;
    return -1;
}

// Spends what the transaction held the bus for.
int spent(int result, Nanos busy) {
    current()->clock += busy;
    return as_wiringpi(result);
}

}  // namespace

Module &reset_provider(uint8_t address, uint64_t fail_after) {
    current() = std::make_unique<Provider>(address, fail_after);
    return current()->module;
}

Module &reset_provider(uint8_t address, const Faults &faults) {
    Module &module = reset_provider(address);
    current()->bus.set_faults(faults);
    return module;
}

Bus &provider_bus() { return current()->bus; }

Nanos provider_clock() { return current()->clock; }

}  // namespace emu

using emu::current;

// The handle is the selected address, so one process may open several.
extern "C" int wiringPiI2CSetup(const int devId) { return devId & 0x7F; }

extern "C" int wiringPiI2CRead(int fd) {
    emu::Nanos busy = 0;
    const int result =
        current()->bus.receive_byte(static_cast<uint8_t>(fd), current()->clock, &busy);
    return emu::spent(result, busy);
}

extern "C" int wiringPiI2CWrite(int fd, int data) {
    emu::Nanos busy = 0;
    const int result = current()->bus.send_byte(
        static_cast<uint8_t>(fd), static_cast<uint8_t>(data), current()->clock, &busy);
    return emu::spent(result, busy);
}

extern "C" int wiringPiI2CWriteReg8(int fd, int reg, int data) {
    emu::Nanos busy = 0;
    const int result =
        current()->bus.write_byte_data(static_cast<uint8_t>(fd), static_cast<uint8_t>(reg),
                                       static_cast<uint8_t>(data), current()->clock, &busy);
    return emu::spent(result, busy);
}

extern "C" void delay(unsigned int howLong) { current()->clock += emu::ms(howLong); }

extern "C" void delayMicroseconds(unsigned int howLong) { current()->clock += emu::us(howLong); }
