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
#include <cerrno>
#include <csignal>
#include <cstring>

#include <nlohmann/json.hpp>

#include "daemon/loop.h"
#include "frontend/frontend.h"
#include "mqtt/commands.h"
#include "mqtt/payloads.h"

namespace mqtt {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto rediscovery_delay = seconds(2);  // Home Assistant subscribes after it says online
constexpr size_t most_rejected_topics = 256;    // logged once each; beyond, not logged

}  // namespace

Bridge::Bridge(BridgeSetup setup, zentak::daemon::Log &log)
    : s_(std::move(setup)),
      log_(log),
      topics_(s_.config.prefix),
      broker_(s_.config, s_.password, topics_.bridge_availability, log, *this),
      module_(s_.config, topics_, s_.module, s_.keymap, s_.handle, s_.panel.get(), log, *this),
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
    module_.broker_connected();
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
    if (const std::optional<Identity> &identity = module_.identity()) {
        d.firmware = identity->firmware;
        d.id = identity->id;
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
    const nlohmann::json counts = {{"bus_errors", module_.bus_errors()},
                                   {"broker_reconnects", broker_.reconnects()},
                                   {"keys_lost", module_.keys_lost()}};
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
    publish(topics_.module_availability, module_.online() ? "online" : "offline", true);
    publish(topics_.bridge_version, ZENTAK_VERSION_STRING, true);
    publish_diagnostics();
    module_.publish_states();
}

void Bridge::publish_all() {
    broker_.announce(true);
    publish_discovery();
    publish_states();
}

// --- The module side -------------------------------------------------------

void Bridge::module_publish(const std::string &topic, const std::string &payload, bool retain,
                            int qos) {
    publish(topic, payload, retain, qos);
}

void Bridge::module_identified() {
    publish_discovery();  // the device block carries the firmware and ID
    publish_states();
}

void Bridge::module_key(int key, uint8_t code) {
    if (panel_takes_key(key)) return;
    publish_key(key, code);
}

void Bridge::publish_key(int key, std::optional<uint8_t> code) {
    nlohmann::json event = {{"event_type", zentak::daemon::key_name(key)}};
    if (code) event["code"] = *code;
    publish(topics_.key_event, event.dump(), false);
}

void Bridge::keys_elsewhere(const std::string &path) {
    key_device_.set_path(path);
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
    module_.show_panel();  // at once, not at the next turn of the loop
    return taken;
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
            return module_.show_panel();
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

// The command table: what each target asks of the module side, in the order of Target.
namespace {

struct CommandHandler {
    Target target;
    ModuleSide::Outcome (*run)(ModuleSide &, const Command &);
};

constexpr CommandHandler command_handlers[] = {
    {Target::row, [](ModuleSide &m, const Command &c) { return m.show_row(c.index, c.row); }},
    {Target::clear, [](ModuleSide &m, const Command &) { return m.clear(); }},
    {Target::backlight, [](ModuleSide &m, const Command &c) { return m.set_backlight(c.value); }},
    {Target::contrast, [](ModuleSide &m, const Command &c) { return m.set_contrast(c.value); }},
    {Target::setting,
     [](ModuleSide &m, const Command &c) { return m.write_setting(c.index, c.value); }},
    {Target::restore_defaults, [](ModuleSide &m, const Command &) { return m.restore_defaults(); }},
    {Target::light, [](ModuleSide &m, const Command &c) { return m.switch_light(c.value != 0); }},
};
}  // namespace

std::string Bridge::command_topic(const Command &command) const {
    switch (command.target) {
        case Target::row:
            return topics_.row_command[command.index];
        case Target::clear:
            return topics_.clear_command;
        case Target::backlight:
            return topics_.backlight_command;
        case Target::contrast:
            return topics_.contrast_command;
        case Target::setting:
            return topics_.setting_command(zentak::keypad_settings[command.index]);
        case Target::restore_defaults:
            return topics_.restore_defaults_command;
        case Target::light:
            return topics_.light_command;
    }
    return topics_.prefix;
}

void Bridge::run_command(const Command &command) {
    static_assert(
        [] {
            for (size_t i = 0; i < std::size(command_handlers); ++i)
                if (size_t(command_handlers[i].target) != i) return false;
            return true;
        }(),
        "one handler a target, in the order of Target");
    const std::string topic = command_topic(command);
    if (!module_.online())
        return reject(topic, "the module does not answer; nothing was sent to it");
    const ModuleSide::Outcome outcome =
        command_handlers[size_t(command.target)].run(module_, command);
    // Tried again once the module answers, unless a newer one for the same
    // target came meanwhile; refused only when the module is offline.
    if (outcome.failed != 0) commands_.retry(command);
    if (!outcome.refused.empty()) reject(topic, outcome.refused);
}

// --- The two ways to run ----------------------------------------------------

int Bridge::run() {
    std::string error;
    if (!broker_.set_up(error)) {
        log_.write(zentak::daemon::Level::error, error);
        return frontend::exit_usage;
    }
    module_.start();
    for (;;) {
        const auto now = Clock::now();
        broker_.tend(now);
        if (broker_.up() && rediscover_at_ && now >= *rediscover_at_) {
            rediscover_at_.reset();
            publish_all();
        }
        module_.poll_when_due();
        // One command a pass, so that the key polls and the broker's socket
        // (its keepalive included) come between any two.
        if (broker_.up() && !commands_.empty() && module_.steady()) run_command(*commands_.take());
        module_.tend();

        Clock::time_point until = broker_.next_due(module_.next_due(Clock::now() + seconds(1)));
        if (rediscover_at_) until = std::min(until, *rediscover_at_);
        if (broker_.up() && !commands_.empty() && module_.steady()) until = Clock::now();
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
