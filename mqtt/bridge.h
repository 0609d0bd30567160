// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge between one module and one broker: joins the broker link
// (mqtt/broker_link.*) to the module side (mqtt/module_side.*) and
// zentak_keyd's input device (mqtt/key_device.*): the commands that come in
// go to the module side, and its states, keys and discovery configs go out. One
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
#include "mqtt/module_side.h"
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
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
class Bridge : private BrokerEvents, private ModuleEvents {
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
    uint64_t polls() const { return module_.polls(); }
    uint64_t keys_lost() const { return module_.keys_lost(); }
    // The broker was reached at least once (else nothing was said there).
    bool ever_connected() const { return broker_.ever_connected(); }

  private:
    // The broker link's events.
    void broker_connected() override;
    void broker_lost() override;
    // A message on a subscribed topic: a command is checked and queued, or refused.
    void broker_message(std::string_view topic, std::string_view payload, bool retained) override;

    // The module side's events.
    void module_publish(const std::string &topic, const std::string &payload, bool retain,
                        int qos) override;
    bool broker_up() const override { return broker_.up(); }
    void module_identified() override;
    void module_counts_changed() override { publish_diagnostics(); }
    void module_key(int key, uint8_t code) override;
    void keys_elsewhere(const std::string &path) override;
    void keys_here() override { key_device_.close(); }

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

    // A command to the module side by the table of its targets; refused
    // while the module is offline, tried again after a failure.
    void run_command(const Command &command);
    // The topic a command came on, as the bridge names it.
    std::string command_topic(const Command &command) const;
    void reject(const std::string &topic, const std::string &why);
    void publish_key(int key, std::optional<uint8_t> code);
    void read_key_device(short revents);
    // The panel's hook: keys it takes.
    bool panel_takes_key(int key);

    BridgeSetup s_;
    zentak::daemon::Log &log_;
    Topics topics_;
    BrokerLink broker_;
    ModuleSide module_;
    KeyDevice key_device_;

    // Home Assistant came back: everything goes again then.
    std::optional<Clock::time_point> rediscover_at_;

    std::set<int> unmapped_keys_logged_;
    std::set<std::string> rejected_topics_;
    std::set<std::string> per_entity_topics_;
    bool retained_logged_ = false;
    CommandQueue commands_;

    bool stopping_ = false, removing_ = false, removed_ = false;
    std::string stop_reason_;
};

}  // namespace mqtt

#endif
