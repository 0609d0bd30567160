// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "tools/zentak/board.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "zentak/zentak.h"

namespace cli {

namespace {

constexpr const char *broadcom_controller = "brcm,bcm2835-i2c";  // every Raspberry Pi's
constexpr const char *broadcom_timeout = "/sys/module/i2c_bcm2835/parameters/clk_tout_ms";
constexpr unsigned long lowest_clock = 10000;  // below this, SMBus parts may time out

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A device-tree string list: strings ended by zero bytes.
std::vector<std::string> strings_of(const std::string &bytes) {
    std::vector<std::string> list;
    for (size_t from = 0; from < bytes.size();) {
        size_t to = bytes.find('\0', from);
        if (to == std::string::npos) to = bytes.size();
        if (to > from) list.push_back(bytes.substr(from, to - from));
        from = to + 1;
    }
    return list;
}

double ms_since(const timespec &start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1e3 + (now.tv_nsec - start.tv_nsec) / 1e6;
}

std::string kilohertz(unsigned long hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%lu kHz", hz / 1000);
    return text;
}

}  // namespace

BusBoard board_of(const std::string &bus_device) {
    BusBoard board;
    board.adapter = bus_device.substr(bus_device.rfind('/') + 1);
    for (const char *file : {"/proc/device-tree/model", "/sys/firmware/devicetree/base/model"}) {
        const std::vector<std::string> model = strings_of(contents(file));
        if (!model.empty()) {
            board.model = model.front();
            break;
        }
    }
    for (const std::string &node : {"/sys/class/i2c-adapter/" + board.adapter + "/of_node",
                                    "/sys/class/i2c-dev/" + board.adapter + "/device/of_node"}) {
        const std::string clock = contents(node + "/clock-frequency");
        if (clock.size() >= 4 && board.hz == 0) {
            const auto byte = [&](size_t i) { return static_cast<unsigned char>(clock[i]); };
            board.hz =
                static_cast<unsigned long>(byte(0)) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        }
        if (board.compatible.empty()) board.compatible = strings_of(contents(node + "/compatible"));
    }
    board.broadcom = std::find(board.compatible.begin(), board.compatible.end(),
                               broadcom_controller) != board.compatible.end();
    if (board.broadcom) {
        const std::string timeout = contents(broadcom_timeout);
        char *end = nullptr;
        const long ms = std::strtol(timeout.c_str(), &end, 10);
        if (end != timeout.c_str() && ms >= 0) board.stretch_timeout_ms = ms;
    }
    return board;
}

BusTest run_bus_test(int handle, long count) {
    BusTest test;
    std::string first;
    // The bus as it is: the library's retry would hide the failures it mends.
    const int repeats = zentak_retry(handle);
    zentak_set_retry(handle, 0);
    for (long i = 0; i < count; ++i) {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        zentak_clearError();
        char version[32] = "";
        Version(handle, version);
        const int error = zentak_error();
        test.latency_ms.push_back(ms_since(start));
        ++test.exchanges;
        switch (error) {
            case 0:
                if (first.empty()) first = version;
                if (first != version) ++test.wrong_reply;
                break;
            case ENXIO:
            case EREMOTEIO:
                ++test.no_acknowledge;
                break;
            case EIO:
                ++test.bus_error;
                break;
            case ETIMEDOUT:
                ++test.timed_out;
                break;
            default:
                ++test.other;
                break;
        }
    }
    zentak_set_retry(handle, repeats >= 0 ? repeats : -1);
    return test;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

std::string bus_test_summary(const BusTest &t) {
    char text[512];
    const double rate = t.exchanges ? 100.0 * t.failed() / t.exchanges : 0;
    std::snprintf(text, sizeof text,
                  "bus test: %ld version reads, %ld failed (%.1f %%): no acknowledge %ld, bus "
                  "error %ld, timed out %ld, other %ld, wrong reply %ld; latency p50 %.2f ms, "
                  "p99 %.2f ms",
                  t.exchanges, t.failed(), rate, t.no_acknowledge, t.bus_error, t.timed_out,
                  t.other, t.wrong_reply, percentile(t.latency_ms, 0.5),
                  percentile(t.latency_ms, 0.99));
    return text;
}

std::string bus_test_fix(const BusTest &t, const BusBoard &board) {
    std::vector<std::string> steps;
    if (t.no_acknowledge + t.bus_error + t.wrong_reply + t.other > 0) {
        // Edges too slow for the clock: a lower clock, shorter wires, stronger pull-ups.
        const unsigned long lower =
            std::max(lowest_clock, board.hz ? board.hz / 2 : 50000UL) / 1000 * 1000;
        std::string how;
        if (board.broadcom && board.adapter == "i2c-1")
            how = " with dtparam=i2c_arm_baudrate=" + std::to_string(lower) +
                  " in /boot/firmware/config.txt (/boot/config.txt on older systems), then reboot";
        else if (board.broadcom)
            how = " with baudrate=" + std::to_string(lower) + " on the dtoverlay line of " +
                  board.adapter + " in /boot/firmware/config.txt, then reboot";
        else
            how = " with clock-frequency = <" + std::to_string(lower) +
                  "> on the I2C controller's node in a device-tree overlay, then reboot";
        steps.push_back("lower the bus clock" +
                        (board.hz ? " from " + kilohertz(board.hz) + " to " + kilohertz(lower)
                                  : " to " + kilohertz(lower)) +
                        how);
        steps.push_back(
            "keep the wires short (a few tens of centimetres) and away from "
            "power lines");
        steps.push_back(board.broadcom
                            ? "check the pull-ups: the Raspberry Pi has 1.8 kOhm to 3.3 V on "
                              "its I2C pins, and none to 5 V may sit beside them"
                            : "fit pull-ups of 2.2 to 4.7 kOhm from SDA and SCL to 3.3 V where "
                              "the board has none");
    }
    if (t.timed_out > 0) {
        if (board.broadcom)
            steps.push_back(
                "the module held the clock past the controller's clock-stretch timeout (" +
                (board.stretch_timeout_ms >= 0 ? std::to_string(board.stretch_timeout_ms) + " ms"
                                               : std::string("35 ms unless changed")) +
                "): raise it with echo 'options i2c_bcm2835 clk_tout_ms=100' | sudo tee "
                "/etc/modprobe.d/i2c-bcm2835.conf, then power the board off and on");
        else
            steps.push_back(
                "the module held the clock longer than the controller waits, or a "
                "line is held low: check SDA and SCL for a short, and power the "
                "module off and on if it stays");
    }
    std::string fix;
    for (size_t i = 0; i < steps.size(); ++i)
        fix += (i == 0 ? "" : i + 1 == steps.size() ? "; and " : "; ") + steps[i];
    return fix;
}

}  // namespace cli
