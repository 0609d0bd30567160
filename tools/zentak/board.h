// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// What the board says about an I2C bus (its clock and controller from the
// device tree, the controller driver's clock-stretch timeout), and how a bus
// that fails now and then is measured and mended: doctor's part for a real
// board.
#ifndef ZENTAK_TOOLS_ZENTAK_BOARD_H
#define ZENTAK_TOOLS_ZENTAK_BOARD_H

#include <string>
#include <vector>

namespace cli {

struct BusBoard {
    std::string adapter;                  // i2c-1
    std::string model;                    // the board's, from the device tree; may be empty
    std::vector<std::string> compatible;  // the controller's device-tree names
    unsigned long hz = 0;                 // its clock; 0 where the device tree shows none
    long stretch_timeout_ms = -1;         // the driver's clock-stretch timeout; -1 unknown
    bool broadcom = false;                // the Raspberry Pi's controller (i2c-bcm2835)
};

// From /sys and the device tree, for a bus device such as /dev/i2c-1.
BusBoard board_of(const std::string &bus_device);

// What a bus test of some harmless reads found.
struct BusTest {
    long exchanges = 0;
    long no_acknowledge = 0;  // ENXIO, EREMOTEIO
    long bus_error = 0;       // EIO
    long timed_out = 0;       // ETIMEDOUT
    long other = 0;           // any other error
    long wrong_reply = 0;     // an answer unlike the module's first
    std::vector<double> latency_ms;
    long failed() const { return no_acknowledge + bus_error + timed_out + other + wrong_reply; }
};

// Runs count version reads on the module behind handle.
BusTest run_bus_test(int handle, long count);

// The value at a share (0 to 1) of the sorted values.
double percentile(std::vector<double> values, double share);

// The line that says what the test found, and what to do where it failed.
std::string bus_test_summary(const BusTest &test);
std::string bus_test_fix(const BusTest &test, const BusBoard &board);

}  // namespace cli

#endif
