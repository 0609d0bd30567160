// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The module side of the bridge: its health, its display and settings as
// the bridge was asked to have them, and the key polls.
#include "mqtt/module_side.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "daemon/module_poll.h"
#include "daemon/retry.h"
#include "frontend/settings_rules.h"
#include "zentak/zentak.h"

namespace mqtt {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::string hex16(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string seconds_text(Clock::duration d) {
    const auto ms = std::chrono::duration_cast<milliseconds>(d).count();
    return std::to_string((ms + 500) / 1000) + " s";
}

}  // namespace

// --- Health -----------------------------------------------------------------

Health::Failure Health::failed(Clock::time_point now) {
    if (online_) {
        if (!failing_since_) failing_since_ = now;
        if (++failures_in_row_ < offline_after_tries || now - *failing_since_ < offline_after)
            return Failure::glitch;
    }
    Failure failure = Failure::again;
    if (online_) {
        failure = Failure::offline;
        tries_ = failures_in_row_;
        failing_for_ = now - *failing_since_;
    } else if (!known_) {
        failure = Failure::unanswered;
    }
    online_ = false;
    known_ = true;
    failures_in_row_ = 0;
    failing_since_.reset();
    ++failures_since_offline_;
    return failure;
}

// --- The module side --------------------------------------------------------

ModuleSide::ModuleSide(const Config &config, const Topics &topics, std::string module,
                       const zentak::daemon::Keymap &keymap, int handle, panel::Panel *panel,
                       zentak::daemon::Log &log, ModuleEvents &events)
    : config_(config),
      topics_(topics),
      module_(std::move(module)),
      keymap_(keymap),
      handle_(handle),
      panel_(panel),
      log_(log),
      events_(events),
      link_(handle) {}

void ModuleSide::lost(int error) {
    ++bus_errors_;
    // Whatever it shows now may not be what the bridge wrote (a write cut
    // part-way, a module that lost power): all of it goes again once it answers.
    restore_due_ = true;
    link_.forget_display();
    const auto now = Clock::now();
    const auto interval = milliseconds(config_.key_interval_ms);
    const Health::Failure failure = health_.failed(now);
    if (failure == Health::Failure::glitch) {
        events_.module_counts_changed();
        next_poll_ = now + interval;
        return;
    }
    if (failure != Health::Failure::again) {
        log_.write(zentak::daemon::Level::warning,
                   "no answer from " + module_ + ": " + std::strerror(error) +
                       (failure == Health::Failure::offline
                            ? " (for " + std::to_string(health_.tries()) + " tries over " +
                                  seconds_text(health_.failing_for()) + ")"
                            : std::string()) +
                       "; trying again at growing intervals, up to 30 s");
        publish(topics_.module_availability, "offline", true);
    }
    events_.module_counts_changed();
    next_poll_ = now + zentak::daemon::retry_delay(interval, health_.failures_since_offline());
}

void ModuleSide::answers() {
    health_.answered();
    if (restore_due_) restore_display();
}

void ModuleSide::restore_display() {
    // A module that was reset lost its custom characters too.
    if (panel_)
        for (size_t slot = 0; slot < panel_->icons().size(); ++slot)
            if (const int error = link_.load_icon(slot, panel_->icons()[slot].rows))
                return lost(error);
    for (size_t row = 0; row < 2; ++row) {
        if (!row_codes_[row]) continue;
        unsigned cells = 0;
        if (const int failed = link_.write_row(int(row), *row_codes_[row], cells))
            return lost(failed);
    }
    if (backlight_)
        if (const int failed = link_.backlight(uint8_t(*backlight_))) return lost(failed);
    if (contrast_)
        if (const int failed = link_.contrast(uint8_t(*contrast_))) return lost(failed);
    panel_rows_[0].reset(), panel_rows_[1].reset();  // the panel's rows go whole, next
    panel_due_.reset();
    restore_due_ = false;
}

void ModuleSide::back() {
    link_.settings_read();
    bool all_read = true;
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i) {
        uint16_t value = 0;
        if (const int error = link_.read_setting(zentak::keypad_settings[i], value)) {
            lost(error);
            all_read = false;
            break;
        }
        settings_[i] = value;
    }
    if (!all_read) return;
    if (panel_) {
        for (size_t slot = 0; slot < panel_->icons().size(); ++slot)
            if (const int error = link_.load_icon(slot, panel_->icons()[slot].rows))
                return lost(error);
        panel_rows_[0].reset(), panel_rows_[1].reset();
        panel_backlight_.reset();
        panel_due_.reset();
    }
    const bool was_lost = health_.known();
    health_.back();
    answers();
    if (!health_.online()) return;  // failed again while being restored
    log_.write(zentak::daemon::Level::info, std::string(was_lost ? "answers again: " : "") +
                                                module_ + ", firmware " + identity_->firmware +
                                                ", device ID " + hex16(identity_->id));
    events_.module_identified();
}

void ModuleSide::reread_settings() {
    link_.settings_read();
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i) {
        uint16_t value = 0;
        if (const int error = link_.read_setting(zentak::keypad_settings[i], value))
            return lost(error);
        if (settings_[i] == value) continue;
        settings_[i] = value;
        publish(topics_.setting_state(zentak::keypad_settings[i]), std::to_string(value), true);
    }
}

void ModuleSide::start() {
    next_poll_ = next_readings_ = Clock::now();
    poll();
}

void ModuleSide::poll_when_due() {
    if ((events_.broker_up() || !health_.online()) && Clock::now() >= next_poll_) poll();
}

void ModuleSide::broker_connected() {
    next_poll_ = Clock::now();
    panel_due_.reset();  // the page shown is news for the broker
}

void ModuleSide::poll() {
    if (!health_.online()) {
        Identity identity;
        if (const int error = link_.identity(identity)) {
            lost(error);
            return;
        }
        identity_ = identity;
        back();
        return;
    }
    if (!events_.broker_up()) return;  // keys wait in the module's buffer meanwhile
    next_poll_ += milliseconds(config_.key_interval_ms);
    if (next_poll_ < Clock::now()) next_poll_ = Clock::now();
    if (link_.settings_written_elsewhere()) {
        reread_settings();
        if (!health_.online()) return;
    }
    // While another program (zentak_keyd) holds the key claim, the keys are
    // its and come from its input device; the poll still tells whether the
    // module answers.
    const bool elsewhere = zentak_keys_holder(handle_, nullptr, nullptr, 0) == 1;
    if (elsewhere) {
        keys_elsewhere();
    } else if (keys_elsewhere_) {
        keys_elsewhere_ = false;
        events_.keys_here();
        log_.write(zentak::daemon::Level::notice,
                   "the keys of " + module_ + " are read here again");
    }
    const zentak::daemon::PollResult result = zentak::daemon::poll_module(handle_);
    ++polls_;
    // A code lost is never sent again or made up: counted where a user
    // looks, and said once a spell (each in the stop line's total).
    keys_lost_ += result.lost;
    const auto now = Clock::now().time_since_epoch();
    if (key_losses_.begins(result.lost, now))
        log_.write(zentak::daemon::Level::warning,
                   "a bus error with " + module_ + " (" + std::strerror(result.error) +
                       "); a key code may be lost (the module handed it out, its reply did not "
                       "arrive); more are totalled every " +
                       std::to_string(key_losses_.every_seconds()) + " s while they go on");
    if (const uint64_t more = key_losses_.due(now))
        log_.write(zentak::daemon::Level::warning,
                   std::to_string(more) + (more == 1 ? " more key code" : " more key codes") +
                       " may be lost in bus errors with " + module_ + " in the last " +
                       std::to_string(key_losses_.every_seconds()) + " s, " +
                       std::to_string(key_losses_.total()) + " in all in this spell");
    // Taking a key took the claim; it goes back at once, so that a
    // zentak_keyd started later gets the keys and the bridge its device.
    if (!result.codes.empty()) zentak_release_keys(handle_);
    for (const uint8_t code : result.codes) {
        const int key = keymap_.key_for(code);
        if (key == zentak::daemon::Keymap::unmapped) {
            if (unmapped_logged_.insert(code).second)
                log_.write(zentak::daemon::Level::notice,
                           "key code " + std::to_string(code) +
                               " has no key in the key map; dropped (and "
                               "from now on without a word)");
            continue;
        }
        events_.module_key(key, code);
    }
    if (result.error == EBUSY) {
        // Another program holds the key claim; the module itself answered.
        keys_elsewhere();
        answers();
    } else if (result.error != 0) {
        lost(result.error);
    } else {
        answers();
    }
}

void ModuleSide::keys_elsewhere() {
    if (!keys_elsewhere_) {
        keys_elsewhere_ = true;
        char note[512] = "";
        if (zentak_keys_note(handle_, note, sizeof note) != 1)
            std::snprintf(note, sizeof note, "another program takes the keys of %s",
                          module_.c_str());
        std::string device = config_.key_device;
        char path[256] = "";
        if (device.empty() && zentak_key_device(handle_, path, sizeof path) == 0) device = path;
        key_device_ = device;
        log_.write(zentak::daemon::Level::notice,
                   std::string(note) + "; the bridge takes them from " + device + " while it does");
    }
    events_.keys_elsewhere(key_device_);
}

void ModuleSide::tend() {
    if (events_.broker_up() && health_.online() && config_.readings_interval_s > 0 &&
        Clock::now() >= next_readings_)
        publish_readings();
    if (health_.online() && config_.refresh_interval_s > 0 && Clock::now() >= next_refresh_) {
        // As after a failure: everything the user asked for, whole.
        next_refresh_ = Clock::now() + seconds(config_.refresh_interval_s);
        link_.forget_display();
        restore_display();
    }
    if (!panel_due_ || Clock::now() >= *panel_due_) show_panel();
}

Clock::time_point ModuleSide::next_due(Clock::time_point until) const {
    if (panel_ && health_.online() && panel_due_) until = std::min(until, *panel_due_);
    if (events_.broker_up() || !health_.online()) until = std::min(until, next_poll_);
    return until;
}

void ModuleSide::publish_states() {
    if (identity_) {
        publish(topics_.version, identity_->firmware, true);
        publish(topics_.device_id, hex16(identity_->id), true);
    }
    for (int row = 0; row < 2; ++row)
        if (row_known_[row]) publish(topics_.row_state[row], row_shown_[row], true);
    if (backlight_) publish_backlight(*backlight_);
    if (contrast_) publish(topics_.contrast_state, std::to_string(*contrast_), true);
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i)
        if (settings_[i])
            publish(topics_.setting_state(zentak::keypad_settings[i]),
                    std::to_string(*settings_[i]), true);
    if (panel_ && panel_page_) publish(panel_->page_state_topic(), *panel_page_, true);
}

void ModuleSide::show_panel() {
    if (!panel_ || !health_.online()) return;
    const panel::Now now = panel::Now::real();
    // Due again only when something of it changes by time; until then the
    // loop neither renders it nor wakes for it. A failure below leaves it due.
    panel_due_.reset();
    // A level of Home Assistant's stays until the panel's own changes.
    if (const std::optional<unsigned> level = panel_->backlight(now);
        level && level != panel_backlight_) {
        if (const int failed = link_.backlight(uint8_t(*level))) return lost(failed);
        panel_backlight_ = backlight_ = *level;
        publish_backlight(*level);
    }
    const std::array<std::string, 2> rows = panel_->rows(now);
    if (const std::string page = panel_->page_name(); events_.broker_up() && page != panel_page_) {
        panel_page_ = page;
        publish(panel_->page_state_topic(), page, true);
    }
    if (panel_rows_[0] != rows[0] || panel_rows_[1] != rows[1]) {
        // Both rows in one write, so that a scrolling row may go as a shift.
        unsigned cells = 0;
        bool shifted = false;
        if (const int failed = link_.write_rows(rows, panel_->scrolling(), cells, shifted))
            return lost(failed);
    }
    for (int row = 0; row < 2; ++row) {
        if (panel_rows_[row] == rows[size_t(row)]) continue;
        panel_rows_[row] = rows[size_t(row)];
        std::string shown;
        for (const char code : rows[size_t(row)])
            shown += zentak::rom::to_utf8(uint8_t(code), config_.rom);
        shown.erase(shown.find_last_not_of(' ') + 1);
        if (!row_known_[row] || row_shown_[row] != shown) {
            row_shown_[row] = shown;
            row_known_[row] = true;
            publish(topics_.row_state[row], shown, true);
        }
    }
    // At least once a minute, so that a clock set anew shows the new time soon.
    panel_due_ = std::min(panel_->next_change(now), now.steady + std::chrono::minutes(1));
}

void ModuleSide::publish_readings() {
    next_readings_ = Clock::now() + seconds(config_.readings_interval_s);
    std::array<uint16_t, 8> averages{}, deltas{};
    if (const int error = link_.readings(averages, deltas)) {
        lost(error);
        return;
    }
    const nlohmann::json readings = {{"average", averages}, {"delta", deltas}};
    publish(topics_.readings, readings.dump(), true, 0);
}

// --- Commands ---------------------------------------------------------------

std::string ModuleSide::setting_refused(size_t index, unsigned value) {
    // The rules zentak set keeps, on the settings the change leaves.
    frontend::SettingValues values{};
    std::bitset<frontend::setting_count> changed;
    changed.set(index);
    values[index] = value;
    const auto needed = frontend::settings_to_check(changed) & ~changed;
    for (size_t i = 0; i < frontend::setting_count; ++i) {
        if (!needed.test(i)) continue;
        if (!settings_[i]) {
            uint16_t read = 0;
            if (const int failed = link_.read_setting(zentak::keypad_settings[i], read)) {
                lost(failed);
                return std::string("the module stopped answering: ") + std::strerror(failed);
            }
            settings_[i] = read;
        }
        values[i] = *settings_[i];
    }
    const auto problems = frontend::settings_problems(values, changed);
    if (problems.empty()) return "";
    const std::string &what = problems.front().what;
    return what.substr(what.find(": ") + 2) + "; nothing was written";
}

ModuleSide::Outcome ModuleSide::show_row(size_t row, const RowText &text) {
    unsigned cells = 0;
    if (const int failed = link_.write_row(int(row), text.codes, cells)) {
        lost(failed);
        return {failed, {}};
    }
    row_shown_[row] = text.shown;
    row_known_[row] = true;
    row_codes_[row] = text.codes;
    publish(topics_.row_state[row], text.shown, true);
    return {};
}

ModuleSide::Outcome ModuleSide::clear() {
    if (const int failed = link_.clear()) {
        lost(failed);
        return {failed, {}};
    }
    // The rows as they are now, blank: an empty retained message
    // would delete the state instead, and a late subscriber see none.
    for (int row = 0; row < 2; ++row) {
        row_shown_[row].assign(row_length, ' ');
        row_known_[row] = true;
        row_codes_[row] = std::string(row_length, ' ');
        publish(topics_.row_state[row], row_shown_[row], true);
    }
    return {};
}

void ModuleSide::publish_backlight(unsigned level) {
    if (level > 0) lit_backlight_ = level;
    publish(topics_.backlight_state, std::to_string(level), true);
    publish(topics_.light_state, level > 0 ? "ON" : "OFF", true);
}

unsigned ModuleSide::lit_level() const {
    if (lit_backlight_) return *lit_backlight_;
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i)
        if (std::string_view(zentak::keypad_settings[i].name) == "defaultBL" && settings_[i] &&
            *settings_[i] > 0 && *settings_[i] <= 255)
            return *settings_[i];
    return 255;
}

// Home Assistant's light switched (on) or its level set (level). On a panel
// with a backlight of its own, dimming, the schedule and a waking touch go on
// from that choice, and a level is the one it lights at from now on.
ModuleSide::Outcome ModuleSide::light(std::optional<bool> on, std::optional<unsigned> level) {
    if (panel_ && panel_->has_backlight()) {
        panel_->backlight_command(on, level, panel::Now::real());
        show_panel();
        if (backlight_) publish_backlight(*backlight_);
        return {};
    }
    const unsigned shown = level ? *level : (on.value_or(false) ? lit_level() : 0);
    if (const int failed = link_.backlight(uint8_t(shown))) {
        lost(failed);
        return {failed, {}};
    }
    backlight_ = shown;
    publish_backlight(shown);
    return {};
}

ModuleSide::Outcome ModuleSide::switch_light(bool on) { return light(on, std::nullopt); }

ModuleSide::Outcome ModuleSide::set_backlight(unsigned level) { return light(std::nullopt, level); }

ModuleSide::Outcome ModuleSide::set_contrast(unsigned level) {
    if (const int failed = link_.contrast(uint8_t(level))) {
        lost(failed);
        return {failed, {}};
    }
    contrast_ = level;
    publish(topics_.contrast_state, std::to_string(level), true);
    return {};
}

ModuleSide::Outcome ModuleSide::write_setting(size_t index, unsigned value) {
    const zentak::KeypadSetting &s = zentak::keypad_settings[index];
    if (std::string why = setting_refused(index, value); !why.empty()) return {0, std::move(why)};
    uint16_t read_back = 0;
    if (const int failed = link_.write_setting(s, uint16_t(value), read_back)) {
        lost(failed);
        return {failed, {}};
    }
    settings_[index] = read_back;
    publish(topics_.setting_state(s), std::to_string(read_back), true);
    if (read_back != value)
        return {0, std::string(s.name) + " reads back " + std::to_string(read_back) + " after " +
                       std::to_string(value) + " was written"};
    return {};
}

ModuleSide::Outcome ModuleSide::restore_defaults() {
    if (const int failed = link_.restore_defaults()) {
        lost(failed);
        return {failed, {}};
    }
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i) {
        uint16_t value = 0;
        if (const int failed = link_.read_setting(zentak::keypad_settings[i], value)) {
            lost(failed);
            return {};  // the defaults went in: not tried again
        }
        settings_[i] = value;
        publish(topics_.setting_state(zentak::keypad_settings[i]), std::to_string(value), true);
    }
    return {};
}

}  // namespace mqtt
