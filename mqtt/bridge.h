// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge between one module and one broker: the connection with its
// back-off, the commands that come in, and the states, keys and discovery
// configs that go out. One thread; the broker's socket, the key polls and
// the stop signal are waited for in one poll().
#ifndef ZENTAK_MQTT_BRIDGE_H
#define ZENTAK_MQTT_BRIDGE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "keyd/keymap.h"
#include "keyd/log.h"
#include "mqtt/commands.h"
#include "mqtt/config.h"
#include "mqtt/discovery.h"
#include "mqtt/module_link.h"
#include "mqtt/panel/panel.h"
#include "mqtt/topics.h"

struct mosquitto;
struct mosquitto_message;

namespace mqtt {

using Clock = std::chrono::steady_clock;

struct BridgeSetup {
    Config config;
    std::string password;  // empty: none
    std::string node;      // "kiosk-1-3c"
    std::string module;    // "the module at 0x3c on /dev/i2c-1", for log lines
    keyd::Keymap keymap;
    int handle = -1;
    int stop_fd = -1;                     // readable once the bridge is to stop (a signalfd)
    std::unique_ptr<panel::Panel> panel;  // the panel file's, or none
};

// The wait before the next try after this many failures in a row: 1 s,
// doubling, at most 60 s.
std::chrono::milliseconds broker_retry_delay(unsigned failures);

// Members kept in the groups of what they are for, not packed for size: a
// program has one bridge.
class Bridge {  // NOLINT(clang-analyzer-optin.performance.Padding)
  public:
    Bridge(BridgeSetup setup, keyd::Log &log);
    ~Bridge();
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
    bool ever_connected() const { return ever_connected_; }

  private:
    // Callbacks of libmosquitto.
    static void on_connect(mosquitto *, void *self, int rc);
    static void on_disconnect(mosquitto *, void *self, int rc);
    static void on_message(mosquitto *, void *self, const mosquitto_message *message);
    static void on_publish(mosquitto *, void *self, int mid);
    static void on_log(mosquitto *, void *self, int level, const char *text);

    bool set_up_client(std::string &error);
    void start_connecting();
    std::string failure_reason(int rc) const;
    // How long a broker that took the connection may take to answer it.
    Clock::duration connect_timeout() const;
    std::string no_answer() const;
    void remove_everything();
    void connection_failed(const std::string &reason);
    void connected();
    // One pass of the socket's work after poll(); false when the connection is gone.
    bool service(short revents);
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

    // A message on a subscribed topic: a command is checked and queued, or refused.
    void receive(std::string_view topic, std::string_view payload, bool retained);
    void run_command(const Command &command);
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
    void open_key_device();
    void read_key_device(short revents);
    void close_key_device();
    // The panel's hook: its rows onto the display, keys it takes.
    void show_panel();
    bool panel_takes_key(int key);

    BridgeSetup s_;
    keyd::Log &log_;
    Topics topics_;
    ModuleLink link_;
    mosquitto *client_ = nullptr;

    // The broker.
    enum class Link { down, connecting, up } link_state_ = Link::down;
    bool ever_connected_ = false, attempted_ = false;
    std::string refused_;  // the broker's reason for refusing, from its CONNACK
    int saved_errno_ = 0;
    unsigned broker_failures_ = 0;
    std::string last_failure_logged_;
    std::string last_library_error_;  // libmosquitto's own error text (TLS, ...)
    Clock::time_point next_connect_{}, connect_deadline_{};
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
    std::optional<uint16_t> settings_[std::size(zentak::keypad_settings)];
    std::set<uint8_t> unmapped_logged_;
    std::set<int> unmapped_keys_logged_;
    bool keys_elsewhere_ = false;
    int key_fd_ = -1;
    std::string key_device_, key_device_failure_logged_;
    Clock::time_point next_key_device_try_{};
    uint64_t polls_ = 0;
    std::optional<std::string> panel_rows_[2];  // what the panel last wrote
    std::optional<unsigned> panel_backlight_;   // the level the panel last set
    std::optional<std::string> panel_page_;     // the page name last published
    std::optional<Clock::time_point> panel_due_;  // when to render it again; nothing: now
    std::set<std::string> rejected_topics_;
    std::set<std::string> per_entity_topics_;

    // Diagnostics: failed exchanges with the module, connections after the first.
    uint64_t bus_errors_ = 0, broker_reconnects_ = 0;
    bool retained_logged_ = false;
    CommandQueue commands_;

    // --remove and the clean stop: publications still waiting for the broker.
    std::set<int> unacknowledged_;
    bool stopping_ = false, removing_ = false, removed_ = false;
    std::string stop_reason_;
};

}  // namespace mqtt

#endif
