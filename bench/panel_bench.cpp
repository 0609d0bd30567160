// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The panel's cost on the bus: the example panel (mqtt/panel.yaml.example)
// driven by a clock of its own, its rows written as the bridge writes them to
// the emulated module in this process, whose virtual clock counts what the
// bus takes (transactions and the library's pauses). Prints, beside the floor
// of the changed cells (5 ms a character): a page turn, a clock minute, a key
// to the menu and a move in it, and a scrolling message's step by the
// display shift and by rewriting the cells. Judges nothing.
//
//   zentak_bench_panel PANEL_FILE
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bus/wiringpi.h"
#include "emulator/provider.h"
#include "mqtt/module_link.h"
#include "mqtt/panel/panel.h"
#include "mqtt/panel/panel_file.h"
#include "zentak/zentak.h"

namespace {

using namespace std::chrono_literals;
using mqtt::panel::Now;

constexpr unsigned key_interval_ms = 50;  // the bridge's key poll

struct Cost {
    double bus_ms = 0;
    uint64_t transactions = 0;
    unsigned cells = 0;
    bool shifted = false;
};

class Bench {
  public:
    explicit Bench(mqtt::panel::PanelConfig config)
        : module_(emu::reset_provider(0x3c)),
          handle_(zentak_join(0x3c)),
          link_(handle_, [](std::chrono::milliseconds ms) { delay(unsigned(ms.count())); }),
          panel_(std::move(config), "door", zentak::rom::Rom::a00, "zentak/door") {
        // 10:58:30 on a Monday, in UTC.
        now_.wall = mqtt::panel::Wall::time_point(std::chrono::seconds(1767610710));
        now_.steady = mqtt::panel::Steady::time_point(1h);
        link_.clear();
        std::string error;
        for (const auto &[topic, payload] :
             {std::pair{"home/hall/climate", R"({"temperature": 21.4, "humidity": 48})"},
              {"home/garden/temperature", "7.5"},
              {"home/alarm/state", "disarmed"},
              {"home/hall/thermostat", R"({"temperature": 20.5})"}})
            panel_.take_message(topic, payload, false, now_, error);
        show();
    }
    void advance(std::chrono::milliseconds by) { now_.steady += by, now_.wall += by; }
    Cost show() {
        const emu::Nanos before = emu::provider_clock();
        const uint64_t sent = emu::provider_bus().counts().attempted;
        Cost c;
        link_.write_rows(panel_.rows(now_), panel_.scrolling(), c.cells, c.shifted);
        c.bus_ms = double(emu::provider_clock() - before) / 1e6;
        c.transactions = emu::provider_bus().counts().attempted - sent;
        return c;
    }
    mqtt::panel::Panel &panel() { return panel_; }
    Now now() const { return now_; }
    mqtt::ModuleLink &link() { return link_; }
    bool pauses_kept() const { return module_.pause_violations().empty(); }

  private:
    emu::Module &module_;
    int handle_;
    mqtt::ModuleLink link_;
    mqtt::panel::Panel panel_;
    Now now_;
};

// A transaction's own time at 100 kHz: address, register and data byte with
// their acknowledgements, a start and a stop (29 bit times). The virtual
// clock holds only the pauses.
constexpr double transaction_ms = 0.29;

void print(const char *what, const Cost &c) {
    const double floor = 5.0 * c.cells;
    const double total = c.bus_ms + transaction_ms * double(c.transactions);
    std::printf(
        "  %-28s %6.1f ms (pauses %6.1f, %3llu transactions), %2u cells: floor %5.1f ms, "
        "%+5.1f ms over\n",
        what, total, c.bus_ms, static_cast<unsigned long long>(c.transactions), c.cells, floor,
        total - floor);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zentak_bench_panel PANEL_FILE\n");
        return 2;
    }
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_ALL, "C");
    std::string error;
    const std::optional<mqtt::panel::PanelConfig> config =
        mqtt::panel::load_panel_file(argv[1], error);
    if (!config) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    std::printf("page turns by the next key (each the cells that differ):\n");
    {
        Bench b(*config);
        for (int turn = 0; turn < 3; ++turn) {
            const std::string from = b.panel().page_name();
            b.panel().take_key(KEY_6, b.now());
            const Cost c = b.show();
            print((from + " -> " + b.panel().page_name()).c_str(), c);
        }
        if (!b.pauses_kept()) std::printf("  FAILED: a pause too short\n");
    }

    std::printf("a clock minute on the clock page (kept there):\n");
    {
        mqtt::panel::PanelConfig kept = *config;
        for (mqtt::panel::PageConfig &p : kept.pages) p.dwell_s = 0;
        Bench b(kept);
        for (int turns = 0; turns < 8 && b.panel().page_name() != "clock"; ++turns)
            b.panel().take_key(KEY_6, b.now());
        b.show();
        for (int minute = 0; minute < 2; ++minute) {
            // To the next whole minute of the wall clock.
            const auto into = b.now().wall.time_since_epoch() % std::chrono::minutes(1);
            b.advance(std::chrono::ceil<std::chrono::milliseconds>(std::chrono::minutes(1) - into));
            const Cost c = b.show();
            print(minute == 0 ? "10:58 -> 10:59" : "10:59 -> 11:00", c);
        }
        if (!b.pauses_kept()) std::printf("  FAILED: a pause too short\n");
    }

    std::printf("a key to the menu (after at most one key poll, %u ms):\n", key_interval_ms);
    {
        Bench b(*config);
        const auto t0 = std::chrono::steady_clock::now();
        b.panel().take_key(KEY_5, b.now());
        const Cost open = b.show();
        // The bus's time is virtual here, so this is the panel's and the library's own.
        const double cpu_us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count();
        print("open (page -> menu)", open);
        b.panel().take_key(KEY_8, b.now());
        print("down (Alarm -> Heating)", b.show());
        b.panel().take_key(KEY_5, b.now());
        print("select (Heating's number)", b.show());
        std::printf(
            "  key to menu shown: at most %u ms (poll) + %.1f ms (bus) + %.0f us (panel, this "
            "machine)\n",
            key_interval_ms, open.bus_ms + transaction_ms * double(open.transactions), cpu_us);
        if (!b.pauses_kept()) std::printf("  FAILED: a pause too short\n");
    }

    std::printf(
        "a message longer than the row (49 characters, alone), a scroll step (mean of one "
        "pass):\n");
    for (const bool shift : {true, false}) {
        Bench b(*config);
        b.panel().take_message("zentak/door/panel/message/set",
                               "The parcel service left a parcel at the back door", false, b.now(),
                               error);
        b.show();
        std::array<std::string, 2> last = b.panel().rows(b.now());
        Cost sum;
        int steps = 0;
        for (int turns = 0; b.panel().scrolling() && turns < 1000; ++steps, ++turns) {
            const auto due = b.panel().next_change(b.now()) - b.now().steady;
            b.advance(std::chrono::ceil<std::chrono::milliseconds>(due));
            const emu::Nanos before = emu::provider_clock();
            const uint64_t sent = emu::provider_bus().counts().attempted;
            unsigned cells = 0;
            bool shifted = false;
            // As the bridge: only rows that changed go out.
            const std::array<std::string, 2> rows = b.panel().rows(b.now());
            if (rows == last || !b.panel().scrolling()) {
                --steps;
                continue;
            }
            last = rows;
            b.link().write_rows(rows, shift && b.panel().scrolling(), cells, shifted);
            sum.bus_ms += double(emu::provider_clock() - before) / 1e6;
            sum.transactions += emu::provider_bus().counts().attempted - sent;
            sum.cells += cells;
            if (std::getenv("PANEL_BENCH_DEBUG"))
                std::printf("    step %d: %u cells, shifted %d, %s|\n", steps, cells, int(shifted),
                            b.panel().rows(b.now())[0].c_str());
        }
        std::printf("  %-30s %5.1f ms (pauses %5.1f, %4.1f transactions), %4.1f cells a step\n",
                    shift ? "by the display shift" : "by rewriting the changed cells",
                    (sum.bus_ms + transaction_ms * double(sum.transactions)) / steps,
                    sum.bus_ms / steps, double(sum.transactions) / steps,
                    double(sum.cells) / steps);
        if (!b.pauses_kept()) std::printf("  FAILED: a pause too short\n");
    }
    return 0;
}
