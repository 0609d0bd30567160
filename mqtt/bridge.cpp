// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge's loop, driven from our own poll() so that the key polls, the
// broker's socket and the stop signal share one thread.
#include "mqtt/bridge.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <nlohmann/json.hpp>

#include "daemon/loop.h"
#include "daemon/module_poll.h"
#include "daemon/retry.h"
#include "frontend/frontend.h"
#include "frontend/settings_rules.h"
#include "mqtt/commands.h"
#include "mqtt/payloads.h"

namespace mqtt {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto rediscovery_delay = seconds(2);  // Home Assistant subscribes after it says online
constexpr size_t most_rejected_topics = 256;    // logged once each; beyond, not logged
// The module is offline only when it has not answered for this long, over
// at least so many tries; anything shorter is a glitch on the bus.
constexpr auto offline_after = seconds(1);
constexpr unsigned offline_after_tries = 3;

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

Bridge::Bridge(BridgeSetup setup, zentak::daemon::Log &log)
    : s_(std::move(setup)),
      log_(log),
      topics_(s_.config.prefix),
      broker_(s_.config, s_.password, topics_.bridge_availability, log, *this),
      link_(s_.handle),
      key_device_(log) {}

Bridge::~Bridge() = default;

// --- The broker -------------------------------------------------------------

void Bridge::broker_connected() {
    const Config &c = s_.config;
    if (removing_) {
        remove_everything();
        return;
    }
    for (const std::string &pattern : {topics_.prefix + "/+/set", topics_.prefix + "/+/+/set"})
        broker_.subscribe(pattern);
    if (s_.panel)
        for (const std::string &topic : s_.panel->topics()) broker_.subscribe(topic);
    if (c.discovery) {
        broker_.subscribe(c.discovery_prefix + "/status");
        // Configs an earlier version left, one per entity, to hand over.
        broker_.subscribe(c.discovery_prefix + "/+/" + s_.node + "/+/config");
    }
    publish_all();
    next_poll_ = Clock::now();
    panel_due_.reset();  // the page shown is news for the broker
}

void Bridge::broker_lost() { rediscover_at_.reset(); }

bool Bridge::wait(Clock::time_point until) {
    const auto now = Clock::now();
    // At most a second, so that keepalive pings go out in time; rounded up,
    // since a wait rounded down to 0 ms would spin through the last one.
    const auto left = std::clamp(std::chrono::ceil<milliseconds>(until - now), milliseconds(0),
                                 milliseconds(1000));
    // The stop signal, the broker's socket (or nothing), zentak_keyd's input device (or nothing).
    pollfd fds[3] = {{s_.stop_fd, POLLIN, 0}, {-1, 0, 0}, {key_device_.fd(), POLLIN, 0}};
    const int socket = broker_.socket();
    if (socket >= 0) fds[1] = {socket, broker_.poll_events(), 0};
    const int ready = ::poll(fds, 3, int(left.count()));
    if (ready < 0 && errno != EINTR) {
        stop_reason_ = std::string("poll: ") + std::strerror(errno);
        return false;
    }
    if (fds[0].revents & POLLIN) {
        signalfd_siginfo info{};
        if (read(s_.stop_fd, &info, sizeof info) == sizeof info && stop_reason_.empty())
            stop_reason_ = sigabbrev_np(int(info.ssi_signo)) != nullptr
                               ? std::string("SIG") + sigabbrev_np(int(info.ssi_signo))
                               : "a signal";
        // While stopping, a second signal (a service manager's and a
        // terminal's) must not cut short what is still being sent.
        if (!stopping_) return false;
    }
    if (socket >= 0) {
        broker_.service(fds[1].revents);
    } else {
        broker_.idle();
    }
    if (key_device_.fd() >= 0 && fds[2].revents != 0) read_key_device(fds[2].revents);
    return true;
}

// --- Publishing -------------------------------------------------------------

void Bridge::publish(const std::string &topic, const std::string &payload, bool retain, int qos) {
    broker_.publish(topic, payload, retain, qos);
}

DeviceInfo Bridge::device_info() const {
    DeviceInfo d;
    d.node = s_.node;
    if (identity_) {
        d.firmware = identity_->firmware;
        d.id = identity_->id;
    }
    for (int key : s_.keymap.keys()) d.event_types.push_back(zentak::daemon::key_name(key));
    d.readings = s_.config.readings_interval_s > 0;
    if (s_.panel) {
        d.panel_notify = s_.panel->notify_topic();
        for (const panel::PageConfig &p : s_.panel->config().pages) d.panel_pages.push_back(p.name);
        d.panel_page_state = s_.panel->page_state_topic();
        d.panel_page_command = s_.panel->page_command_topic();
    }
    return d;
}

void Bridge::publish_discovery() {
    if (!s_.config.discovery) return;
    const Message m = device_config(s_.config.discovery_prefix, topics_, device_info());
    publish(m.topic, m.payload, true);
}

void Bridge::publish_diagnostics() {
    const nlohmann::json counts = {{"bus_errors", bus_errors_},
                                   {"broker_reconnects", broker_.reconnects()},
                                   {"keys_lost", keys_lost_}};
    publish(topics_.diagnostics, counts.dump(), true);
}

bool Bridge::hand_over_entity_config(std::string_view topic, std::string_view payload) {
    if (per_entity_topics_.empty())
        for (std::string &t : per_entity_config_topics(s_.config.discovery_prefix, device_info()))
            per_entity_topics_.insert(std::move(t));
    if (!per_entity_topics_.count(std::string(topic))) {
        // Another config under this node (as the subscription has it): not a command.
        const std::string head = s_.config.discovery_prefix + "/", tail = "/config";
        return topic.size() > head.size() + tail.size() &&
               topic.compare(0, head.size(), head) == 0 &&
               topic.compare(topic.size() - tail.size(), tail.size(), tail) == 0 &&
               topic.find("/" + s_.node + "/", head.size() - 1) != std::string_view::npos;
    }
    // Our own hand-over coming back, or nothing left: nothing to do.
    if (payload.empty() || payload == migrate_payload) return true;
    // Home Assistant's order: the old config says it moves, the device's
    // config takes the entity over, then the old one goes.
    const std::string old(topic);
    publish(old, migrate_payload, true);
    publish_discovery();
    publish(old, "", true);
    return true;
}

void Bridge::publish_states() {
    publish(topics_.module_availability, module_online_ ? "online" : "offline", true);
    publish(topics_.bridge_version, ZENTAK_VERSION_STRING, true);
    publish_diagnostics();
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
    if (s_.panel && panel_page_) publish(s_.panel->page_state_topic(), *panel_page_, true);
}

void Bridge::publish_all() {
    broker_.announce(true);
    publish_discovery();
    publish_states();
}

// --- The module -------------------------------------------------------------

void Bridge::module_lost(int error) {
    ++bus_errors_;
    // Whatever it shows now may not be what the bridge wrote (a write cut
    // part-way, a module that lost power): all of it goes again once it answers.
    restore_due_ = true;
    link_.forget_display();
    const auto now = Clock::now();
    const auto interval = milliseconds(s_.config.key_interval_ms);
    if (module_online_) {
        // A glitch until the failures go on: tried again at the key interval.
        if (!failing_since_) failing_since_ = now;
        if (++failures_in_row_ < offline_after_tries || now - *failing_since_ < offline_after) {
            publish_diagnostics();
            next_poll_ = now + interval;
            return;
        }
    }
    if (module_online_ || !module_known_) {
        log_.write(
            zentak::daemon::Level::warning,
            "no answer from " + s_.module + ": " + std::strerror(error) +
                (module_online_ ? " (for " + std::to_string(failures_in_row_) + " tries over " +
                                      seconds_text(now - *failing_since_) + ")"
                                : std::string()) +
                "; trying again at growing intervals, up to 30 s");
        module_online_ = false;
        module_known_ = true;
        publish(topics_.module_availability, "offline", true);
    }
    publish_diagnostics();
    failures_in_row_ = 0;
    failing_since_.reset();
    next_poll_ = now + zentak::daemon::retry_delay(interval, ++module_failures_);
}

void Bridge::module_answers() {
    failures_in_row_ = 0;
    failing_since_.reset();
    if (restore_due_) restore_display();
}

void Bridge::restore_display() {
    // A module that was reset lost its custom characters too.
    if (s_.panel)
        for (size_t slot = 0; slot < s_.panel->icons().size(); ++slot)
            if (const int error = link_.load_icon(slot, s_.panel->icons()[slot].rows))
                return module_lost(error);
    for (size_t row = 0; row < 2; ++row) {
        if (!row_codes_[row]) continue;
        unsigned cells = 0;
        if (const int failed = link_.write_row(int(row), *row_codes_[row], cells))
            return module_lost(failed);
    }
    if (backlight_)
        if (const int failed = link_.backlight(uint8_t(*backlight_))) return module_lost(failed);
    if (contrast_)
        if (const int failed = link_.contrast(uint8_t(*contrast_))) return module_lost(failed);
    panel_rows_[0].reset(), panel_rows_[1].reset();  // the panel's rows go whole, next
    panel_due_.reset();
    restore_due_ = false;
}

void Bridge::module_back() {
    link_.settings_read();
    bool all_read = true;
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i) {
        uint16_t value = 0;
        if (const int error = link_.read_setting(zentak::keypad_settings[i], value)) {
            module_lost(error);
            all_read = false;
            break;
        }
        settings_[i] = value;
    }
    if (!all_read) return;
    if (s_.panel) {
        for (size_t slot = 0; slot < s_.panel->icons().size(); ++slot)
            if (const int error = link_.load_icon(slot, s_.panel->icons()[slot].rows))
                return module_lost(error);
        panel_rows_[0].reset(), panel_rows_[1].reset();
        panel_backlight_.reset();
        panel_due_.reset();
    }
    const bool was_lost = module_known_;
    module_online_ = module_known_ = true;
    module_failures_ = 0;
    module_answers();
    if (!module_online_) return;  // failed again while being restored
    log_.write(zentak::daemon::Level::info, std::string(was_lost ? "answers again: " : "") +
                                                s_.module + ", firmware " + identity_->firmware +
                                                ", device ID " + hex16(identity_->id));
    publish_discovery();  // the device block carries the firmware and ID
    publish_states();
}

// Another program wrote settings (zentak set, a restore): the states follow.
void Bridge::reread_settings() {
    link_.settings_read();
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i) {
        uint16_t value = 0;
        if (const int error = link_.read_setting(zentak::keypad_settings[i], value))
            return module_lost(error);
        if (settings_[i] == value) continue;
        settings_[i] = value;
        publish(topics_.setting_state(zentak::keypad_settings[i]), std::to_string(value), true);
    }
}

void Bridge::after_module_call(int error) {
    if (error != 0) module_lost(error);
}

void Bridge::poll_module() {
    if (!module_online_) {
        Identity identity;
        if (const int error = link_.identity(identity)) {
            module_lost(error);
            return;
        }
        identity_ = identity;
        module_back();
        return;
    }
    if (!broker_.up()) return;  // keys wait in the module's buffer meanwhile
    next_poll_ += milliseconds(s_.config.key_interval_ms);
    if (next_poll_ < Clock::now()) next_poll_ = Clock::now();
    if (link_.settings_written_elsewhere()) {
        reread_settings();
        if (!module_online_) return;
    }
    // While another program (zentak_keyd) holds the key claim, the keys are
    // its and come from its input device; the poll still tells whether the
    // module answers.
    const bool elsewhere = zentak_keys_holder(s_.handle, nullptr, nullptr, 0) == 1;
    if (elsewhere) {
        keys_elsewhere();
    } else if (keys_elsewhere_) {
        keys_elsewhere_ = false;
        key_device_.close();
        log_.write(zentak::daemon::Level::notice,
                   "the keys of " + s_.module + " are read here again");
    }
    const zentak::daemon::PollResult result = zentak::daemon::poll_module(s_.handle);
    ++polls_;
    if (result.lost != 0) {
        // Never sent again or made up: counted where a user looks, and said.
        keys_lost_ += result.lost;
        log_.write(zentak::daemon::Level::warning,
                   "a bus error with " + s_.module + " (" + std::strerror(result.error) +
                       "); a key code may be lost (the module handed it out, its reply did not "
                       "arrive); " +
                       std::to_string(keys_lost_) + " so far");
    }
    // Taking a key took the claim; it goes back at once, so that a
    // zentak_keyd started later gets the keys and the bridge its device.
    if (!result.codes.empty()) zentak_release_keys(s_.handle);
    for (const uint8_t code : result.codes) {
        const int key = s_.keymap.key_for(code);
        if (key == zentak::daemon::Keymap::unmapped) {
            if (unmapped_logged_.insert(code).second)
                log_.write(zentak::daemon::Level::notice,
                           "key code " + std::to_string(code) +
                               " has no key in the key map; dropped (and "
                               "from now on without a word)");
            continue;
        }
        if (panel_takes_key(key)) continue;
        publish_key(key, code);
    }
    if (result.error == EBUSY) {
        // Another program holds the key claim; the module itself answered.
        keys_elsewhere();
        module_answers();
    } else if (result.error != 0) {
        module_lost(result.error);
    } else {
        module_answers();
    }
}

void Bridge::publish_key(int key, std::optional<uint8_t> code) {
    nlohmann::json event = {{"event_type", zentak::daemon::key_name(key)}};
    if (code) event["code"] = *code;
    publish(topics_.key_event, event.dump(), false);
}

void Bridge::keys_elsewhere() {
    if (!keys_elsewhere_) {
        keys_elsewhere_ = true;
        char note[512] = "";
        if (zentak_keys_note(s_.handle, note, sizeof note) != 1)
            std::snprintf(note, sizeof note, "another program takes the keys of %s",
                          s_.module.c_str());
        std::string device = s_.config.key_device;
        char path[256] = "";
        if (device.empty() && zentak_key_device(s_.handle, path, sizeof path) == 0) device = path;
        key_device_.set_path(device);
        log_.write(zentak::daemon::Level::notice,
                   std::string(note) + "; the bridge takes them from " + device + " while it does");
    }
    key_device_.open_when_due();
}

void Bridge::read_key_device(short revents) {
    key_device_.read(revents, [&](int code) {
        const std::vector<int> mapped = s_.keymap.keys();
        if (std::find(mapped.begin(), mapped.end(), code) == mapped.end()) {
            if (unmapped_keys_logged_.insert(code).second)
                log_.write(zentak::daemon::Level::notice,
                           std::string(zentak::daemon::key_name(code)) +
                               " from the input device is not in the key map's event types; "
                               "dropped (and from now on without a word)");
            return;
        }
        if (panel_takes_key(code)) return;
        publish_key(code, std::nullopt);
    });
}

bool Bridge::panel_takes_key(int key) {
    if (!s_.panel) return false;
    const bool taken = s_.panel->take_key(key, panel::Now::real());
    // A menu's select: each configured payload once, as a command (not retained).
    for (const panel::Publication &p : s_.panel->take_publications())
        publish(p.topic, p.payload, false);
    show_panel();  // at once, not at the next turn of the loop
    return taken;
}

void Bridge::show_panel() {
    if (!s_.panel || !module_online_) return;
    const panel::Now now = panel::Now::real();
    // Due again only when something of it changes by time; until then the
    // loop neither renders it nor wakes for it. A failure below leaves it due.
    panel_due_.reset();
    // A level of Home Assistant's stays until the panel's own changes.
    if (const std::optional<unsigned> level = s_.panel->backlight(now);
        level && level != panel_backlight_) {
        if (const int failed = link_.backlight(uint8_t(*level))) return module_lost(failed);
        panel_backlight_ = backlight_ = *level;
        publish_backlight(*level);
    }
    const std::array<std::string, 2> rows = s_.panel->rows(now);
    if (const std::string page = s_.panel->page_name(); broker_.up() && page != panel_page_) {
        panel_page_ = page;
        publish(s_.panel->page_state_topic(), page, true);
    }
    if (panel_rows_[0] != rows[0] || panel_rows_[1] != rows[1]) {
        // Both rows in one write, so that a scrolling row may go as a shift.
        unsigned cells = 0;
        bool shifted = false;
        if (const int failed = link_.write_rows(rows, s_.panel->scrolling(), cells, shifted))
            return module_lost(failed);
    }
    for (int row = 0; row < 2; ++row) {
        if (panel_rows_[row] == rows[size_t(row)]) continue;
        panel_rows_[row] = rows[size_t(row)];
        std::string shown;
        for (const char code : rows[size_t(row)])
            shown += zentak::rom::to_utf8(uint8_t(code), s_.config.rom);
        shown.erase(shown.find_last_not_of(' ') + 1);
        if (!row_known_[row] || row_shown_[row] != shown) {
            row_shown_[row] = shown;
            row_known_[row] = true;
            publish(topics_.row_state[row], shown, true);
        }
    }
    // At least once a minute, so that a clock set anew shows the new time soon.
    panel_due_ = std::min(s_.panel->next_change(now), now.steady + std::chrono::minutes(1));
}

void Bridge::publish_readings() {
    next_readings_ = Clock::now() + seconds(s_.config.readings_interval_s);
    std::array<uint16_t, 8> averages{}, deltas{};
    if (const int error = link_.readings(averages, deltas)) {
        module_lost(error);
        return;
    }
    const nlohmann::json readings = {{"average", averages}, {"delta", deltas}};
    publish(topics_.readings, readings.dump(), true, 0);
}

// --- Commands ---------------------------------------------------------------

void Bridge::reject(const std::string &topic, const std::string &why) {
    publish(topics_.error, error_payload(topic, why), false);
    if (rejected_topics_.size() < most_rejected_topics && rejected_topics_.insert(topic).second)
        log_.write(zentak::daemon::Level::warning,
                   "rejected a command on " + printable(topic) + ": " + why +
                       " (further ones on this topic only on " + topics_.error + ")");
}

void Bridge::broker_message(std::string_view topic, std::string_view payload, bool retained) {
    const Config &c = s_.config;
    if (c.discovery && topic == c.discovery_prefix + "/status") {
        if (payload == "online") rediscover_at_ = Clock::now() + rediscovery_delay;
        return;
    }
    if (c.discovery && hand_over_entity_config(topic, payload)) return;
    // The panel's values: states of others, retained as states are.
    if (s_.panel) {
        std::string why;
        if (s_.panel->take_message(std::string(topic), std::string(payload), retained,
                                   panel::Now::real(), why)) {
            if (!why.empty()) reject(std::string(topic), why);
            return show_panel();
        }
    }
    // A retained command would act again at every start and reconnect.
    if (retained) {
        if (!retained_logged_) {
            log_.write(zentak::daemon::Level::warning,
                       "ignored a retained command on " + printable(topic) +
                           ": commands act when they are sent, so publish them without retain "
                           "(further retained ones are ignored without a word)");
            retained_logged_ = true;
        }
        return;
    }
    std::string error;
    std::optional<Command> command = decode_command(topics_, topic, payload, c.rom, error);
    if (!command) return reject(std::string(topic), error);
    commands_.add(std::move(*command));
}

std::string Bridge::setting_refused(const Command &command) {
    // The rules zentak set keeps, on the settings the change leaves.
    frontend::SettingValues values{};
    std::bitset<frontend::setting_count> changed;
    changed.set(command.index);
    values[command.index] = command.value;
    const auto needed = frontend::settings_to_check(changed) & ~changed;
    for (size_t i = 0; i < frontend::setting_count; ++i) {
        if (!needed.test(i)) continue;
        if (!settings_[i]) {
            uint16_t value = 0;
            if (const int failed = link_.read_setting(zentak::keypad_settings[i], value)) {
                module_lost(failed);
                return std::string("the module stopped answering: ") + std::strerror(failed);
            }
            settings_[i] = value;
        }
        values[i] = *settings_[i];
    }
    const auto problems = frontend::settings_problems(values, changed);
    if (problems.empty()) return "";
    const std::string &what = problems.front().what;
    return what.substr(what.find(": ") + 2) + "; nothing was written";
}

void Bridge::command_failed(const Command &command, int error) {
    module_lost(error);
    // Tried again once the module answers, unless a newer one for the same
    // target came meanwhile; refused only when the module is offline.
    commands_.retry(command);
}

// The command table: a handler for each target, in the order of Target.
namespace {

struct CommandHandler {
    Target target;
    void (Bridge::*run)(const Command &);
};

}  // namespace

bool Bridge::refused_offline(const std::string &topic) {
    if (module_online_) return false;
    reject(topic, "the module does not answer; nothing was sent to it");
    return true;
}

void Bridge::run_command(const Command &command) {
    static constexpr CommandHandler handlers[] = {
        {Target::row, &Bridge::show_row},
        {Target::clear, &Bridge::clear_display},
        {Target::backlight, &Bridge::set_level},
        {Target::contrast, &Bridge::set_level},
        {Target::setting, &Bridge::write_setting},
        {Target::restore_defaults, &Bridge::restore_defaults},
        {Target::light, &Bridge::switch_light},
    };
    static_assert(
        [] {
            for (size_t i = 0; i < std::size(handlers); ++i)
                if (size_t(handlers[i].target) != i) return false;
            return true;
        }(),
        "one handler a target, in the order of Target");
    (this->*handlers[size_t(command.target)].run)(command);
}

void Bridge::show_row(const Command &command) {
    const size_t row = command.index;
    if (refused_offline(topics_.row_command[row])) return;
    unsigned cells = 0;
    if (const int failed = link_.write_row(int(row), command.row.codes, cells))
        return command_failed(command, failed);
    row_shown_[row] = command.row.shown;
    row_known_[row] = true;
    row_codes_[row] = command.row.codes;
    publish(topics_.row_state[row], command.row.shown, true);
}

void Bridge::clear_display(const Command &command) {
    if (refused_offline(topics_.clear_command)) return;
    if (const int failed = link_.clear()) return command_failed(command, failed);
    // The rows as they are now, blank: an empty retained message
    // would delete the state instead, and a late subscriber see none.
    for (int row = 0; row < 2; ++row) {
        row_shown_[row].assign(row_length, ' ');
        row_known_[row] = true;
        row_codes_[row] = std::string(row_length, ' ');
        publish(topics_.row_state[row], row_shown_[row], true);
    }
}

void Bridge::publish_backlight(unsigned level) {
    if (level > 0) lit_backlight_ = level;
    publish(topics_.backlight_state, std::to_string(level), true);
    publish(topics_.light_state, level > 0 ? "ON" : "OFF", true);
}

unsigned Bridge::lit_level() const {
    if (lit_backlight_) return *lit_backlight_;
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i)
        if (std::string_view(zentak::keypad_settings[i].name) == "defaultBL" && settings_[i] &&
            *settings_[i] > 0 && *settings_[i] <= 255)
            return *settings_[i];
    return 255;
}

void Bridge::switch_light(const Command &command) {
    if (refused_offline(topics_.light_command)) return;
    const bool on = command.value != 0;
    if (s_.panel && s_.panel->has_backlight()) {
        // The panel's backlight follows it: dimming, the schedule and a
        // waking touch go on from Home Assistant's choice.
        s_.panel->backlight_command(on, std::nullopt, panel::Now::real());
        show_panel();
        if (backlight_) publish_backlight(*backlight_);
        return;
    }
    const unsigned level = on ? lit_level() : 0;
    if (const int failed = link_.backlight(uint8_t(level))) return command_failed(command, failed);
    backlight_ = level;
    publish_backlight(level);
}

void Bridge::set_level(const Command &command) {
    const bool backlight = command.target == Target::backlight;
    if (refused_offline(backlight ? topics_.backlight_command : topics_.contrast_command)) return;
    if (backlight && s_.panel && s_.panel->has_backlight()) {
        // The level the panel lights at from now on.
        s_.panel->backlight_command(std::nullopt, command.value, panel::Now::real());
        show_panel();
        if (backlight_) publish_backlight(*backlight_);
        return;
    }
    const uint8_t value = uint8_t(command.value);
    const int failed = backlight ? link_.backlight(value) : link_.contrast(value);
    if (failed) return command_failed(command, failed);
    if (backlight) {
        backlight_ = command.value;
        publish_backlight(command.value);
    } else {
        contrast_ = command.value;
        publish(topics_.contrast_state, std::to_string(command.value), true);
    }
}

void Bridge::write_setting(const Command &command) {
    const zentak::KeypadSetting &s = zentak::keypad_settings[command.index];
    const std::string topic = topics_.setting_command(s);
    if (refused_offline(topic)) return;
    if (const std::string why = setting_refused(command); !why.empty()) return reject(topic, why);
    uint16_t read_back = 0;
    if (const int failed = link_.write_setting(s, uint16_t(command.value), read_back))
        return command_failed(command, failed);
    settings_[command.index] = read_back;
    publish(topics_.setting_state(s), std::to_string(read_back), true);
    if (read_back != command.value)
        reject(topic, std::string(s.name) + " reads back " + std::to_string(read_back) + " after " +
                          std::to_string(command.value) + " was written");
}

void Bridge::restore_defaults(const Command &command) {
    if (refused_offline(topics_.restore_defaults_command)) return;
    if (const int failed = link_.restore_defaults()) return command_failed(command, failed);
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i) {
        uint16_t value = 0;
        if (const int failed = link_.read_setting(zentak::keypad_settings[i], value))
            return module_lost(failed);
        settings_[i] = value;
        publish(topics_.setting_state(zentak::keypad_settings[i]), std::to_string(value), true);
    }
}

// --- The two ways to run ----------------------------------------------------

int Bridge::run() {
    std::string error;
    if (!broker_.set_up(error)) {
        log_.write(zentak::daemon::Level::error, error);
        return frontend::exit_usage;
    }
    next_poll_ = next_readings_ = Clock::now();
    poll_module();  // the first contact: identity and settings, or the module is offline
    for (;;) {
        const auto now = Clock::now();
        broker_.tend(now);
        if (broker_.up() && rediscover_at_ && now >= *rediscover_at_) {
            rediscover_at_.reset();
            publish_all();
        }
        if ((broker_.up() || !module_online_) && Clock::now() >= next_poll_) poll_module();
        // One command a pass, so that the key polls and the broker's socket
        // (its keepalive included) come between any two.
        if (broker_.up() && !commands_.empty() && module_steady()) run_command(*commands_.take());
        if (broker_.up() && module_online_ && s_.config.readings_interval_s > 0 &&
            Clock::now() >= next_readings_)
            publish_readings();
        if (module_online_ && s_.config.refresh_interval_s > 0 && Clock::now() >= next_refresh_) {
            // As after a failure: everything the user asked for, whole.
            next_refresh_ = Clock::now() + seconds(s_.config.refresh_interval_s);
            link_.forget_display();
            restore_display();
        }
        if (!panel_due_ || Clock::now() >= *panel_due_) show_panel();

        Clock::time_point until = Clock::now() + seconds(1);
        if (s_.panel && module_online_ && panel_due_) until = std::min(until, *panel_due_);
        until = broker_.next_due(until);
        if (broker_.up() || !module_online_) until = std::min(until, next_poll_);
        if (rediscover_at_) until = std::min(until, *rediscover_at_);
        if (broker_.up() && !commands_.empty() && module_steady()) until = Clock::now();
        if (!wait(until)) break;
    }
    // A clean stop: the bridge says so itself rather than through its will.
    stopping_ = true;
    broker_.stopping();
    if (broker_.up()) {
        broker_.announce(false);
        const auto give_up = Clock::now() + seconds(2);
        while (!broker_.all_acknowledged() && broker_.up() && Clock::now() < give_up)
            if (!wait(give_up)) break;
        broker_.disconnect();
    }
    return frontend::exit_ok;
}

void Bridge::remove_everything() {
    const DeviceInfo device = device_info();
    publish(device_config(s_.config.discovery_prefix, topics_, device).topic, "", true);
    for (const std::string &topic : per_entity_config_topics(s_.config.discovery_prefix, device))
        publish(topic, "", true);
    for (const std::string &topic : topics_.retained()) publish(topic, "", true);
    removed_ = true;
}

int Bridge::remove() {
    removing_ = true;
    std::string error;
    if (!broker_.set_up(error)) {
        log_.write(zentak::daemon::Level::error, error);
        return frontend::exit_usage;
    }
    const auto give_up = Clock::now() + seconds(30);
    while (Clock::now() < give_up) {
        broker_.connect_if_due(Clock::now());
        if (removed_ && broker_.all_acknowledged()) {
            stopping_ = true;
            broker_.stopping();
            broker_.disconnect();
            log_.write(zentak::daemon::Level::info,
                       "removed the discovery configs and retained states of " + topics_.prefix);
            return frontend::exit_ok;
        }
        Clock::time_point until = give_up;
        if (broker_.down()) until = std::min(until, broker_.next_connect());
        if (!wait(until)) return frontend::exit_output;
    }
    log_.write(zentak::daemon::Level::error,
               "gave up removing after 30 s: the broker did not take it all");
    return frontend::exit_output;
}

}  // namespace mqtt
