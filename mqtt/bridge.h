// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge between one module and one broker: joins the broker link
// (mqtt/broker_link.*) to the module side (mqtt/module_link.*) and
// zentak_keyd's input device (mqtt/key_device.*): the commands that come in
// go to the module, and its states, keys and discovery configs go out. One
// thread; the broker's socket, the key polls and the stop signal are waited
// for in one poll().
#ifndef ZENTAK_MQTT_BRIDGE_H
#define ZENTAK_MQTT_BRIDGE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "daemon/keymap.h"
#include "daemon/log.h"
#include "mqtt/broker_link.h"
#include "mqtt/commands.h"
#include "mqtt/config.h"
#include "mqtt/discovery.h"
#include "mqtt/key_device.h"
#include "mqtt/module_link.h"
#include "mqtt/panel/panel.h"
#include "mqtt/topics.h"

namespace mqtt {

struct BridgeSetup {
    Config config;
    std::string password;  // empty: none
    std::string node;      // "kiosk-1-3c"
    std::string module;    // "the module at 0x3c on /dev/i2c-1", for log lines
    zentak::daemon::Keymap keymap;
    int handle = -1;
    int stop_fd = -1;                     // readable once the bridge is to stop (a signalfd)
    std::unique_ptr<panel::Panel> panel;  // the panel file's, or none
};

// Members kept in the groups of what they are for, not packed for size: a
// program has one bridge.
class Bridge : private BrokerEvents {  // NOLINT(clang-analyzer-optin.performance.Padding)
  public:
    Bridge(BridgeSetup setup, zentak::daemon::Log &log);
    ~Bridge() override;
    Bridge(const Bridge &) = delete;
    Bridge &operator=(const Bridge &) = delete;

    // Until the stop signal: an exit status.
    int run();
    // --remove: empty retained payloads on every config and state, then exit.
    int remove();
    // What stopped it, for the last log line ("SIGTERM").
    std::string stop_reason() const { return stop_reason_; }
    uint64_t polls() const { return polls_; }
    // The broker was reached at least once (else nothing was said there).
    bool ever_connected() const { return broker_.ever_connected(); }

  private:
    // The broker link's events.
    void broker_connected() override;
    void broker_lost() override;
    // A message on a subscribed topic: a command is checked and queued, or refused.
    void broker_message(std::string_view topic, std::string_view payload, bool retained) override;

    void remove_everything();
    bool wait(Clock::time_point until);

    void publish(const std::string &topic, const std::string &payload, bool retain, int qos = 1);
    void publish_all();
    void publish_discovery();
    void publish_states();
    void publish_diagnostics();
    // A retained per-entity config of an earlier version: handed over to the
    // device's config. True when the topic was one of discovery's, not a command.
    bool hand_over_entity_config(std::string_view topic, std::string_view payload);
    DeviceInfo device_info() const;

    void run_command(const Command &command);
    // The handlers of the command table, one a target.
    void show_row(const Command &command);
    void clear_display(const Command &command);
    void set_level(const Command &command);
    void write_setting(const Command &command);
    void restore_defaults(const Command &command);
    void switch_light(const Command &command);
    // The backlight's level as its state and the light's (ON above 0).
    void publish_backlight(unsigned level);
    // The level ON lights at without a panel: the last one above 0, else
    // the module's default backlight, else full.
    unsigned lit_level() const;
    // A command for a module that does not answer: refused on topic.
    bool refused_offline(const std::string &topic);
    // Why a setting command would leave settings that cannot work, or "".
    std::string setting_refused(const Command &command);
    void reject(const std::string &topic, const std::string &why);
    void after_module_call(int error);
    // A failed call: a glitch, or, when failures go on, the module offline.
    void module_lost(int error);
    void module_back();
    // A poll that the module answered: after a failure, what the bridge
    // was asked to show goes again.
    void module_answers();
    void restore_display();
    // Online and not in the middle of failures: commands may run.
    bool module_steady() const { return !module_online_ || failures_in_row_ == 0; }
    void command_failed(const Command &command, int error);
    void reread_settings();
    void poll_module();
    void publish_readings();
    void publish_key(int key, std::optional<uint8_t> code);
    // zentak_keyd holds the keys: they come from its input device.
    void keys_elsewhere();
    void read_key_device(short revents);
    // The panel's hook: its rows onto the display, keys it takes.
    void show_panel();
    bool panel_takes_key(int key);

    BridgeSetup s_;
    zentak::daemon::Log &log_;
    Topics topics_;
    BrokerLink broker_;
    ModuleLink link_;
    KeyDevice key_device_;

    // Home Assistant came back: everything goes again then.
    std::optional<Clock::time_point> rediscover_at_;

    // The module.
    bool module_online_ = false;
    bool module_known_ = false;  // answered or failed at least once
    unsigned module_failures_ = 0;
    Clock::time_point next_poll_{}, next_readings_{}, next_refresh_{};
    unsigned failures_in_row_ = 0;  // while online
    std::optional<Clock::time_point> failing_since_;
    bool restore_due_ = false;
    std::optional<std::string> row_codes_[2];  // what the bridge was asked to show, as codes
    std::optional<Identity> identity_;
    std::string row_shown_[2];
    bool row_known_[2] = {false, false};
    std::optional<unsigned> backlight_, contrast_;
    std::optional<unsigned> lit_backlight_;  // the last level above 0
    std::optional<uint16_t> settings_[std::size(zentak::keypad_settings)];
    std::set<uint8_t> unmapped_logged_;
    std::set<int> unmapped_keys_logged_;
    bool keys_elsewhere_ = false;
    uint64_t polls_ = 0;
    std::optional<std::string> panel_rows_[2];    // what the panel last wrote
    std::optional<unsigned> panel_backlight_;     // the level the panel last set
    std::optional<std::string> panel_page_;       // the page name last published
    std::optional<Clock::time_point> panel_due_;  // when to render it again; nothing: now
    std::set<std::string> rejected_topics_;
    std::set<std::string> per_entity_topics_;

    // Diagnostics: failed exchanges with the module, key codes that may be
    // lost in failed reads.
    uint64_t bus_errors_ = 0, keys_lost_ = 0;
    bool retained_logged_ = false;
    CommandQueue commands_;

    bool stopping_ = false, removing_ = false, removed_ = false;
    std::string stop_reason_;
};

}  // namespace mqtt

#endif
