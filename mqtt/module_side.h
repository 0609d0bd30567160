// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge's module side: whether the module answers (a glitch, or offline
// once the failures go on), what the bridge was asked to show and set there
// (rows, custom characters, backlight, contrast, settings) and putting it
// back after a failure or at each refresh, the panel on the display, the key
// polls and the counts of the diagnostics sensor. It knows nothing of the
// broker: what it publishes, the keys it reads and where the keys went go to
// its events. The bus calls themselves are the module link's
// (mqtt/module_link.*).
#ifndef ZENTAK_MQTT_MODULE_SIDE_H
#define ZENTAK_MQTT_MODULE_SIDE_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "daemon/keymap.h"
#include "daemon/log.h"
#include "daemon/loss_spell.h"
#include "mqtt/config.h"
#include "mqtt/module_link.h"
#include "mqtt/panel/panel.h"
#include "mqtt/payloads.h"
#include "mqtt/topics.h"
#include "zentak/compound.hpp"

namespace mqtt {

using Clock = std::chrono::steady_clock;

// The module is offline only when it has not answered for offline_after,
// over at least offline_after_tries tries; anything shorter is a glitch on
// the bus, tried again at the key interval.
class Health {
  public:
    static constexpr auto offline_after = std::chrono::seconds(1);
    static constexpr unsigned offline_after_tries = 3;

    enum class Failure {
        glitch,      // online still
        offline,     // was online, offline now
        unanswered,  // the first contact failed: offline from the start
        again,       // offline already
    };
    // A call the module did not answer, at now.
    Failure failed(Clock::time_point now);
    // The module answered a call.
    void answered() { failures_in_row_ = 0, failing_since_.reset(); }
    // The module answers again (or for the first time).
    void back() { online_ = known_ = true, failures_since_offline_ = 0; }

    bool online() const { return online_; }
    // Answered or failed at least once.
    bool known() const { return known_; }
    // Online and not in the middle of failures: commands may run.
    bool steady() const { return !online_ || failures_in_row_ == 0; }
    // The failures in a row that last made it offline, and over how long.
    unsigned tries() const { return tries_; }
    Clock::duration failing_for() const { return failing_for_; }
    // Failures since the module went offline: the back-off's count.
    unsigned failures_since_offline() const { return failures_since_offline_; }

  private:
    bool online_ = false, known_ = false;
    unsigned failures_in_row_ = 0;  // while online
    std::optional<Clock::time_point> failing_since_;
    unsigned tries_ = 0;
    Clock::duration failing_for_{};
    unsigned failures_since_offline_ = 0;
};

// What the module side tells its owner, from inside its calls.
class ModuleEvents {
  public:
    virtual ~ModuleEvents() = default;
    // A state, the readings or the module's availability to publish.
    virtual void module_publish(const std::string &topic, const std::string &payload, bool retain,
                                int qos) = 0;
    // Whether the broker takes what is published now: else the key polls
    // wait (the keys stay in the module's buffer) and the panel's page is
    // said once it does.
    virtual bool broker_up() const = 0;
    // The module answers (again) and its identity and settings were read:
    // its discovery config and every state go out.
    virtual void module_identified() = 0;
    // The counts of the diagnostics sensor changed.
    virtual void module_counts_changed() = 0;
    // A key the module handed out, with its code, mapped by the key map.
    virtual void module_key(int key, uint8_t code) = 0;
    // At each poll while another program holds the key claim: the keys
    // come from its input device at path.
    virtual void keys_elsewhere(const std::string &path) = 0;
    // The key claim is free again: the keys are read here.
    virtual void keys_here() = 0;
};

// Members kept in the groups of what they are for, not packed for size: a
// program has one module side.
class ModuleSide {  // NOLINT(clang-analyzer-optin.performance.Padding)
  public:
    // module: "the module at 0x3c on /dev/i2c-1", for log lines; panel: the
    // panel file's, or null.
    ModuleSide(const Config &config, const Topics &topics, std::string module,
               const zentak::daemon::Keymap &keymap, int handle, panel::Panel *panel,
               zentak::daemon::Log &log, ModuleEvents &events);

    // The first contact: identity and settings, or the module is offline.
    void start();
    // A poll of the key buffer (or, offline, of the identity) when one is due.
    void poll_when_due();
    // The readings, the periodic refresh and the panel, when due.
    void tend();
    // The next time poll_when_due() or tend() has something to do, or until if sooner.
    Clock::time_point next_due(Clock::time_point until) const;
    // The broker took the connection: a poll at once, and the panel's page is news.
    void broker_connected();

    bool online() const { return health_.online(); }
    bool steady() const { return health_.steady(); }
    const std::optional<Identity> &identity() const { return identity_; }
    // The states it holds (firmware, ID, rows, backlight, contrast,
    // settings, the panel's page), retained.
    void publish_states();
    uint64_t polls() const { return polls_; }
    // Failed exchanges with the module, key codes that may be lost in failed reads.
    uint64_t bus_errors() const { return bus_errors_; }
    uint64_t keys_lost() const { return keys_lost_; }

    // The panel's rows, backlight and page onto the display (after a key,
    // a message or a command changed it).
    void show_panel();

    // What a command came to: done (both empty); refused, with why (nothing
    // sent, or what was written reads back otherwise); or failed, with the
    // call's errno, the failure already counted. The owner refuses commands
    // while the module is offline.
    struct Outcome {
        int failed = 0;
        std::string refused;
    };
    Outcome show_row(size_t row, const RowText &text);
    Outcome clear();
    Outcome set_backlight(unsigned level);
    Outcome set_contrast(unsigned level);
    Outcome switch_light(bool on);
    // index: the setting's place in zentak::keypad_settings.
    Outcome write_setting(size_t index, unsigned value);
    Outcome restore_defaults();

  private:
    Outcome light(std::optional<bool> on, std::optional<unsigned> level);
    void poll();
    // A failed call: a glitch, or, when failures go on, the module offline.
    void lost(int error);
    void back();
    // A poll that the module answered: after a failure, what the bridge
    // was asked to show goes again.
    void answers();
    void restore_display();
    // Another program wrote settings (zentak set, a restore): the states follow.
    void reread_settings();
    void publish_readings();
    void keys_elsewhere();
    // The backlight's level as its state and the light's (ON above 0).
    void publish_backlight(unsigned level);
    // The level ON lights at without a panel: the last one above 0, else
    // the module's default backlight, else full.
    unsigned lit_level() const;
    // Why a setting command would leave settings that cannot work, or "".
    std::string setting_refused(size_t index, unsigned value);
    void publish(const std::string &topic, const std::string &payload, bool retain, int qos = 1) {
        events_.module_publish(topic, payload, retain, qos);
    }

    const Config &config_;
    const Topics &topics_;
    std::string module_;
    const zentak::daemon::Keymap &keymap_;
    int handle_;
    panel::Panel *panel_;
    zentak::daemon::Log &log_;
    ModuleEvents &events_;
    ModuleLink link_;

    // Whether it answers, and when to ask it next.
    Health health_;
    Clock::time_point next_poll_{}, next_readings_{}, next_refresh_{};
    bool restore_due_ = false;
    std::optional<Identity> identity_;

    // What the bridge was asked to show and set, and what it says is shown.
    std::optional<std::string> row_codes_[2];  // as codes
    std::string row_shown_[2];
    bool row_known_[2] = {false, false};
    std::optional<unsigned> backlight_, contrast_;
    std::optional<unsigned> lit_backlight_;  // the last level above 0
    std::optional<uint16_t> settings_[std::size(zentak::keypad_settings)];

    // The panel on the display.
    std::optional<std::string> panel_rows_[2];    // what the panel last wrote
    std::optional<unsigned> panel_backlight_;     // the level the panel last set
    std::optional<std::string> panel_page_;       // the page name last published
    std::optional<Clock::time_point> panel_due_;  // when to render it again; nothing: now

    // The keys.
    std::set<uint8_t> unmapped_logged_;
    bool keys_elsewhere_ = false;
    std::string key_device_;  // where they come from meanwhile
    uint64_t polls_ = 0;

    // Diagnostics.
    uint64_t bus_errors_ = 0, keys_lost_ = 0;
    zentak::daemon::LossSpell key_losses_;  // as the log says them
};

}  // namespace mqtt

#endif
