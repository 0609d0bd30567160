// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge's module side on the emulated module in this process: what it
// was asked to show and set comes back after the module lost its power for
// a moment, without the module ever being said offline.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bus/wiringpi.h"
#include "emulator/provider.h"
#include "emulator/report.h"
#include "mqtt/module_side.h"
#include "zentak/zentak.h"

namespace {

// What the module side tells the bridge, kept.
struct Heard : mqtt::ModuleEvents {
    void module_publish(const std::string &topic, const std::string &payload, bool, int) override {
        published.push_back(topic + " " + payload);
    }
    bool broker_up() const override { return true; }
    void module_identified() override { ++identified; }
    void module_counts_changed() override { ++counts_changed; }
    void module_key(int, uint8_t) override {}
    void keys_elsewhere(const std::string &) override {}
    void keys_here() override {}

    std::vector<std::string> published;
    int identified = 0, counts_changed = 0;
};

class ModuleSideOnTheModule : public testing::Test {
  protected:
    void SetUp() override {
        module = &emu::reset_provider(0x3c);
        handle = zentak_join(0x3c);
        ASSERT_GE(handle, 0);
        config.key_interval_ms = 1;
        config.readings_interval_s = 0;
        log_stream = std::tmpfile();
        ASSERT_NE(log_stream, nullptr);
        log.emplace(log_stream);
        side.emplace(config, topics, "the module", keymap, handle, nullptr, *log, heard);
        side->start();
        ASSERT_TRUE(side->online());
    }
    void TearDown() override {
        side.reset();
        if (handle >= 0) zentak_close(handle);
        if (log_stream) std::fclose(log_stream);
    }
    // One poll: the interval is 1 ms of real time.
    void poll() {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        side->poll_when_due();
    }
    std::string log_text() const {
        std::fflush(log_stream);
        std::rewind(log_stream);
        std::string text;
        for (int c; (c = std::fgetc(log_stream)) != EOF;) text += char(c);
        return text;
    }

    mqtt::Config config;
    mqtt::Topics topics{"zentak/test"};
    zentak::daemon::Keymap keymap;
    Heard heard;
    emu::Module *module = nullptr;
    int handle = -1;
    std::FILE *log_stream = nullptr;
    std::optional<zentak::daemon::Log> log;
    std::optional<mqtt::ModuleSide> side;
};

TEST_F(ModuleSideOnTheModule, APowerCutOfAMomentIsAGlitchAndEverythingComesBack) {
    EXPECT_EQ(heard.identified, 1);
    std::string error;
    const std::optional<mqtt::RowText> row = mqtt::parse_row("Hello", error);
    ASSERT_TRUE(row) << error;
    ASSERT_EQ(side->show_row(0, *row).failed, 0);
    ASSERT_EQ(side->set_backlight(40).failed, 0);
    ASSERT_EQ(side->set_contrast(30).failed, 0);
    ASSERT_EQ(module->backlight(), 40);

    // A cut of 50 ms of the module's clock from 1 ms on; into it, the poll
    // fails, once.
    emu::Faults faults;
    faults.power_cuts.push_back({emu::provider_clock() + emu::ms(1), emu::ms(50)});
    emu::provider_bus().set_faults(faults);
    delay(2);
    poll();
    EXPECT_EQ(side->bus_errors(), 1u);
    EXPECT_EQ(heard.counts_changed, 1);
    // Past it: the module is as after power-on, and the next poll puts back
    // the row, the backlight and the contrast.
    delay(60);
    ASSERT_GE(emu::provider_bus().fault_counts().power_cuts, 1u);
    ASSERT_NE(module->backlight(), 40);
    poll();
    EXPECT_EQ(emu::display_lines(module->display()), "|Hello           |\n|                |\n");
    EXPECT_EQ(module->backlight(), 40);
    EXPECT_EQ(module->contrast(), 30);
    EXPECT_TRUE(side->online());
    EXPECT_TRUE(side->steady());
    for (const std::string &p : heard.published)
        EXPECT_NE(p, topics.module_availability + " offline");
    EXPECT_EQ(log_text().find("no answer"), std::string::npos) << log_text();
    EXPECT_EQ(side->bus_errors(), 1u);
}

}  // namespace
