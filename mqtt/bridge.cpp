// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge's loop on libmosquitto, driven from our own poll() so that the
// key polls, the broker's socket and the stop signal share one thread.
#include "mqtt/bridge.h"

#include <fcntl.h>
#include <linux/input.h>
#include <mosquitto.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <nlohmann/json.hpp>

#include "frontend/frontend.h"
#include "frontend/settings_rules.h"
#include "keyd/loop.h"
#include "keyd/module_poll.h"
#include "mqtt/commands.h"
#include "mqtt/payloads.h"

namespace mqtt {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto longest_broker_retry = seconds(60);
constexpr auto longest_connect_wait = seconds(10);  // or the keepalive, when shorter
constexpr auto rediscovery_delay = seconds(2);  // Home Assistant subscribes after it says online
constexpr size_t most_rejected_topics = 256;    // logged once each; beyond, not logged
// Read before the loop looks at the keys again.
constexpr int most_packets_a_pass = 200;
constexpr int session_taken_over = 0x8E;  // MQTT 5's reason code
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

milliseconds broker_retry_delay(unsigned failures) {
    milliseconds delay = seconds(1);
    for (unsigned i = 1; i < failures && delay < longest_broker_retry; ++i) delay *= 2;
    return std::min<milliseconds>(delay, longest_broker_retry);
}

Bridge::Bridge(BridgeSetup setup, keyd::Log &log)
    : s_(std::move(setup)), log_(log), topics_(s_.config.prefix), link_(s_.handle) {}

Bridge::~Bridge() {
    close_key_device();
    if (client_ != nullptr) mosquitto_destroy(client_);
}

// --- The connection ---------------------------------------------------------

bool Bridge::set_up_client(std::string &error) {
    const Config &c = s_.config;
    client_ = mosquitto_new(c.client_id.c_str(), true, this);
    if (client_ == nullptr) {
        error = std::string("cannot make an MQTT client: ") + std::strerror(errno);
        return false;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION,
                         c.protocol == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, on_connect);
    mosquitto_disconnect_callback_set(client_, on_disconnect);
    mosquitto_message_callback_set(client_, on_message);
    mosquitto_publish_callback_set(client_, on_publish);
    mosquitto_log_callback_set(client_, on_log);
    const std::string offline = "offline";
    mosquitto_will_set(client_, topics_.bridge_availability.c_str(), int(offline.size()),
                       offline.data(), 1, true);
    if (!c.username.empty() || !s_.password.empty()) {
        mosquitto_username_pw_set(client_, c.username.empty() ? nullptr : c.username.c_str(),
                                  s_.password.empty() ? nullptr : s_.password.c_str());
    }
    if (c.tls) {
        const char *ca_file = c.tls_ca_file.empty() ? nullptr : c.tls_ca_file.c_str();
        std::string ca_dir = c.tls_ca_dir;
        if (ca_dir.empty() && ca_file == nullptr) ca_dir = "/etc/ssl/certs";
        const int rc =
            mosquitto_tls_set(client_, ca_file, ca_dir.empty() ? nullptr : ca_dir.c_str(),
                              c.tls_cert.empty() ? nullptr : c.tls_cert.c_str(),
                              c.tls_key.empty() ? nullptr : c.tls_key.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = "cannot use the TLS files (tls_ca_file " +
                    (c.tls_ca_file.empty() ? std::string("none") : c.tls_ca_file) +
                    ", tls_ca_dir " + (ca_dir.empty() ? std::string("none") : ca_dir) +
                    ", tls_cert " + (c.tls_cert.empty() ? std::string("none") : c.tls_cert) +
                    "): " + mosquitto_strerror(rc) + "; check that they exist and can be read";
            return false;
        }
        if (!c.tls_verify) {
            mosquitto_tls_opts_set(client_, 0, nullptr, nullptr);
            mosquitto_tls_insecure_set(client_, true);
            log_.write(keyd::Level::warning,
                       "tls_verify = no: the broker's certificate and name are not checked, so "
                       "anyone on the way can read and change what the bridge sends");
        }
    }
    return true;
}

void Bridge::start_connecting() {
    const Config &c = s_.config;
    last_library_error_.clear();
    refused_.clear();
    errno = 0;
    const int rc =
        ever_connected_ || attempted_
            ? mosquitto_reconnect_async(client_)
            : mosquitto_connect_async(client_, c.host.c_str(), int(c.port), int(c.keepalive_s));
    attempted_ = true;
    link_state_ = Link::connecting;
    connect_deadline_ = Clock::now() + connect_timeout();
    if (rc != MOSQ_ERR_SUCCESS) {
        // The TLS handshake may already have failed here, with the library's
        // own reason logged (on_log).
        saved_errno_ = errno;
        connection_failed(failure_reason(rc));
    }
}

void Bridge::connection_failed(const std::string &reason) {
    if (link_state_ == Link::down) return;
    const bool was_up = link_state_ == Link::up;
    link_state_ = Link::down;
    rediscover_at_.reset();
    const Config &c = s_.config;
    const std::string broker =
        c.host + ":" + std::to_string(c.port) + (c.tls ? " (TLS)" : " (without TLS)");
    if (was_up) {
        broker_failures_ = 0;
        last_failure_logged_.clear();
        log_.write(keyd::Level::warning, "lost the connection to the broker " + broker + ": " +
                                             reason + "; reconnecting");
    }
    const milliseconds delay = broker_retry_delay(++broker_failures_);
    next_connect_ = Clock::now() + delay;
    if (!was_up && reason != last_failure_logged_) {
        log_.write(keyd::Level::error, "cannot connect to the broker " + broker + ": " + reason +
                                           "; trying again in " + seconds_text(delay) +
                                           ", then at growing intervals up to 60 s");
        last_failure_logged_ = reason;
    }
}

void Bridge::connected() {
    const Config &c = s_.config;
    link_state_ = Link::up;
    if (ever_connected_) ++broker_reconnects_;
    ever_connected_ = true;
    broker_failures_ = 0;
    last_failure_logged_.clear();
    log_.write(keyd::Level::info, "connected to the broker " + c.host + ":" +
                                      std::to_string(c.port) + (c.tls ? " with TLS" : "") + " as " +
                                      c.client_id + ", topics under " + topics_.prefix + "/");
    if (removing_) {
        remove_everything();
        return;
    }
    for (const std::string &pattern : {topics_.prefix + "/+/set", topics_.prefix + "/+/+/set"})
        mosquitto_subscribe(client_, nullptr, pattern.c_str(), 1);
    if (s_.panel)
        for (const std::string &topic : s_.panel->topics())
            mosquitto_subscribe(client_, nullptr, topic.c_str(), 1);
    if (c.discovery) {
        const std::string status = c.discovery_prefix + "/status";
        mosquitto_subscribe(client_, nullptr, status.c_str(), 1);
        // Configs an earlier version left, one per entity, to hand over.
        const std::string earlier = c.discovery_prefix + "/+/" + s_.node + "/+/config";
        mosquitto_subscribe(client_, nullptr, earlier.c_str(), 1);
    }
    publish_all();
    next_poll_ = Clock::now();
    panel_due_.reset();  // the page shown is news for the broker
}

void Bridge::on_connect(mosquitto *, void *self, int rc) {
    auto *b = static_cast<Bridge *>(self);
    if (rc == 0) {
        b->connected();
        return;
    }
    b->refused_ =
        std::string("the broker refused the connection: ") +
        (b->s_.config.protocol == 5 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc));
}

void Bridge::on_disconnect(mosquitto *, void *self, int rc) {
    auto *b = static_cast<Bridge *>(self);
    if (b->stopping_) return;
    const std::string id = b->s_.config.client_id;
    if (rc == session_taken_over) {
        b->connection_failed("another client took the client id " + id +
                             " (do two bridges share one client_id?)");
    } else if (rc == MOSQ_ERR_CONN_LOST && b->link_state_ == Link::up) {
        // A broker that hands the id to a newer client just closes the old
        // connection (mosquitto says nothing over MQTT 3.1.1, nor always over 5).
        b->connection_failed(
            "the broker closed the connection, as it does when another client "
            "connects with the same client id " +
            id + " (do two bridges share one client_id?)");
    } else {
        b->connection_failed(b->failure_reason(rc));
    }
}

std::string Bridge::no_answer() const {
    return "it took the connection but sent no answer within " + seconds_text(connect_timeout()) +
           " (is it an MQTT broker?)";
}

Clock::duration Bridge::connect_timeout() const {
    return std::min<Clock::duration>(longest_connect_wait, seconds(s_.config.keepalive_s));
}

std::string Bridge::failure_reason(int rc) const {
    if (!refused_.empty()) return refused_;
    if (!last_library_error_.empty()) return last_library_error_;
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(saved_errno_ != 0 ? saved_errno_ : EIO);
    if (rc == MOSQ_ERR_KEEPALIVE && link_state_ == Link::connecting) return no_answer();
    if (rc == MOSQ_ERR_KEEPALIVE) return "no answer from the broker within the keepalive";
    if (rc == MOSQ_ERR_TLS)
        return "the TLS handshake failed: is the broker's certificate signed by a CA of "
               "tls_ca_file "
               "or tls_ca_dir, and does it name the host?";
    if (rc == MOSQ_ERR_SUCCESS) return "the connection was closed";
    return mosquitto_strerror(rc);
}

void Bridge::on_publish(mosquitto *, void *self, int mid) {
    static_cast<Bridge *>(self)->unacknowledged_.erase(mid);
}

void Bridge::on_log(mosquitto *, void *self, int level, const char *text) {
    // The library's own reason for a failure that its return codes only
    // name (a TLS handshake's "certificate verify failed"), made printable,
    // as it may quote what the broker sent.
    if (level == MOSQ_LOG_ERR) static_cast<Bridge *>(self)->last_library_error_ = printable(text);
}

bool Bridge::service(short revents) {
    int rc = MOSQ_ERR_SUCCESS;
    errno = 0;
    if (revents & (POLLIN | POLLERR | POLLHUP)) {
        // A burst is read in one go: a message is only checked and queued
        // here, and what waits unread would wait behind the key polls.
        for (int packets = 0; packets < most_packets_a_pass; ++packets) {
            rc = mosquitto_loop_read(client_, 1);
            pollfd more = {mosquitto_socket(client_), POLLIN, 0};
            if (rc != MOSQ_ERR_SUCCESS || more.fd < 0 || ::poll(&more, 1, 0) != 1) break;
        }
    }
    if (rc == MOSQ_ERR_SUCCESS && (revents & POLLOUT)) rc = mosquitto_loop_write(client_, 1);
    if (rc == MOSQ_ERR_ERRNO) saved_errno_ = errno;
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(client_);
    if (mosquitto_socket(client_) < 0 && link_state_ != Link::down && !stopping_)
        connection_failed(failure_reason(rc));
    return link_state_ != Link::down;
}

bool Bridge::wait(Clock::time_point until) {
    const auto now = Clock::now();
    // At most a second, so that keepalive pings go out in time; rounded up,
    // since a wait rounded down to 0 ms would spin through the last one.
    const auto left = std::clamp(std::chrono::ceil<milliseconds>(until - now), milliseconds(0),
                                 milliseconds(1000));
    // The stop signal, the broker's socket (or nothing), zentak_keyd's input device (or nothing).
    pollfd fds[3] = {{s_.stop_fd, POLLIN, 0}, {-1, 0, 0}, {key_fd_, POLLIN, 0}};
    const int socket = client_ != nullptr ? mosquitto_socket(client_) : -1;
    if (socket >= 0)
        fds[1] = {socket, short(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0};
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
        service(fds[1].revents);
    } else if (client_ != nullptr && link_state_ != Link::down) {
        mosquitto_loop_misc(client_);
    }
    if (key_fd_ >= 0 && fds[2].revents != 0) read_key_device(fds[2].revents);
    return true;
}

// --- Publishing -------------------------------------------------------------

void Bridge::publish(const std::string &topic, const std::string &payload, bool retain, int qos) {
    if (link_state_ != Link::up) return;
    int mid = 0;
    const int rc = mosquitto_publish(client_, &mid, topic.c_str(), int(payload.size()),
                                     payload.data(), qos, retain);
    if (rc == MOSQ_ERR_SUCCESS && qos > 0) unacknowledged_.insert(mid);
}

DeviceInfo Bridge::device_info() const {
    DeviceInfo d;
    d.node = s_.node;
    if (identity_) {
        d.firmware = identity_->firmware;
        d.id = identity_->id;
    }
    for (int key : s_.keymap.keys()) d.event_types.push_back(keyd::key_name(key));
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
                                   {"broker_reconnects", broker_reconnects_}};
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
    if (backlight_) publish(topics_.backlight_state, std::to_string(*backlight_), true);
    if (contrast_) publish(topics_.contrast_state, std::to_string(*contrast_), true);
    for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i)
        if (settings_[i])
            publish(topics_.setting_state(zentak::keypad_settings[i]),
                    std::to_string(*settings_[i]), true);
    if (s_.panel && panel_page_) publish(s_.panel->page_state_topic(), *panel_page_, true);
}

void Bridge::publish_all() {
    publish(topics_.bridge_availability, "online", true);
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
            keyd::Level::warning,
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
    next_poll_ = now + keyd::retry_delay(interval, ++module_failures_);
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
    log_.write(keyd::Level::info, std::string(was_lost ? "answers again: " : "") + s_.module +
                                      ", firmware " + identity_->firmware + ", device ID " +
                                      hex16(identity_->id));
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
    if (link_state_ != Link::up) return;  // keys wait in the module's buffer meanwhile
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
        close_key_device();
        log_.write(keyd::Level::notice, "the keys of " + s_.module + " are read here again");
    }
    const keyd::PollResult result = keyd::poll_module(s_.handle);
    ++polls_;
    // Taking a key took the claim; it goes back at once, so that a
    // zentak_keyd started later gets the keys and the bridge its device.
    if (!result.codes.empty()) zentak_release_keys(s_.handle);
    for (const uint8_t code : result.codes) {
        const int key = s_.keymap.key_for(code);
        if (key == keyd::Keymap::unmapped) {
            if (unmapped_logged_.insert(code).second)
                log_.write(keyd::Level::notice, "key code " + std::to_string(code) +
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
    nlohmann::json event = {{"event_type", keyd::key_name(key)}};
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
        key_device_ = s_.config.key_device;
        char path[256] = "";
        if (key_device_.empty() && zentak_key_device(s_.handle, path, sizeof path) == 0)
            key_device_ = path;
        log_.write(keyd::Level::notice, std::string(note) + "; the bridge takes them from " +
                                            key_device_ + " while it does");
    }
    if (key_fd_ < 0 && Clock::now() >= next_key_device_try_) open_key_device();
}

void Bridge::open_key_device() {
    key_fd_ = ::open(key_device_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (key_fd_ >= 0) {
        key_device_failure_logged_.clear();
        return;
    }
    next_key_device_try_ = Clock::now() + seconds(5);
    const std::string why = std::strerror(errno);
    if (why != key_device_failure_logged_) {
        log_.write(keyd::Level::warning, "cannot read the keys from " + key_device_ + ": " + why +
                                             "; trying again every 5 s");
        key_device_failure_logged_ = why;
    }
}

void Bridge::close_key_device() {
    if (key_fd_ >= 0) ::close(key_fd_);
    key_fd_ = -1;
}

void Bridge::read_key_device(short revents) {
    input_event events[16];
    for (;;) {
        const ssize_t got = ::read(key_fd_, events, sizeof events);
        if (got <= 0) {
            // The device went away (zentak_keyd stopped), or its writer did.
            if (got == 0 || (errno != EAGAIN && errno != EINTR) ||
                (revents & (POLLHUP | POLLERR))) {
                close_key_device();
                next_key_device_try_ = Clock::now() + seconds(1);
            }
            return;
        }
        for (size_t i = 0; i < size_t(got) / sizeof events[0]; ++i) {
            const input_event &e = events[i];
            if (e.type != EV_KEY || e.value != 1) continue;  // presses; not releases, repeats
            const std::vector<int> mapped = s_.keymap.keys();
            if (std::find(mapped.begin(), mapped.end(), int(e.code)) == mapped.end()) {
                if (unmapped_keys_logged_.insert(e.code).second)
                    log_.write(keyd::Level::notice,
                               std::string(keyd::key_name(e.code)) +
                                   " from the input device is not in the key map's event types; "
                                   "dropped (and from now on without a word)");
                continue;
            }
            if (panel_takes_key(e.code)) continue;
            publish_key(e.code, std::nullopt);
        }
    }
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
        publish(topics_.backlight_state, std::to_string(*level), true);
    }
    const std::array<std::string, 2> rows = s_.panel->rows(now);
    if (const std::string page = s_.panel->page_name();
        link_state_ == Link::up && page != panel_page_) {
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
        log_.write(keyd::Level::warning, "rejected a command on " + printable(topic) + ": " + why +
                                             " (further ones on this topic only on " +
                                             topics_.error + ")");
}

void Bridge::on_message(mosquitto *, void *self, const mosquitto_message *m) {
    auto *b = static_cast<Bridge *>(self);
    // The length first: nothing of an oversized payload is copied.
    const std::string_view payload(static_cast<const char *>(m->payload),
                                   size_t(std::max(0, m->payloadlen)));
    b->receive(m->topic != nullptr ? m->topic : "", payload, m->retain);
}

void Bridge::receive(std::string_view topic, std::string_view payload, bool retained) {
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
            log_.write(keyd::Level::warning,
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

void Bridge::run_command(const Command &command) {
    const auto refuse_offline = [&](const std::string &topic) {
        if (module_online_) return false;
        reject(topic, "the module does not answer; nothing was sent to it");
        return true;
    };
    switch (command.target) {
        case Target::row: {
            const size_t row = command.index;
            const std::string &topic = topics_.row_command[row];
            if (refuse_offline(topic)) return;
            unsigned cells = 0;
            if (const int failed = link_.write_row(int(row), command.row.codes, cells))
                return command_failed(command, failed);
            row_shown_[row] = command.row.shown;
            row_known_[row] = true;
            row_codes_[row] = command.row.codes;
            publish(topics_.row_state[row], command.row.shown, true);
            return;
        }
        case Target::clear:
            if (refuse_offline(topics_.clear_command)) return;
            if (const int failed = link_.clear()) return command_failed(command, failed);
            // The rows as they are now, blank: an empty retained message
            // would delete the state instead, and a late subscriber see none.
            for (int row = 0; row < 2; ++row) {
                row_shown_[row].assign(row_length, ' ');
                row_known_[row] = true;
                row_codes_[row] = std::string(row_length, ' ');
                publish(topics_.row_state[row], row_shown_[row], true);
            }
            return;
        case Target::backlight:
        case Target::contrast: {
            const bool backlight = command.target == Target::backlight;
            if (refuse_offline(backlight ? topics_.backlight_command : topics_.contrast_command))
                return;
            const uint8_t value = uint8_t(command.value);
            const int failed = backlight ? link_.backlight(value) : link_.contrast(value);
            if (failed) return command_failed(command, failed);
            (backlight ? backlight_ : contrast_) = command.value;
            publish(backlight ? topics_.backlight_state : topics_.contrast_state,
                    std::to_string(command.value), true);
            return;
        }
        case Target::setting: {
            const zentak::KeypadSetting &s = zentak::keypad_settings[command.index];
            const std::string topic = topics_.setting_command(s);
            if (refuse_offline(topic)) return;
            if (const std::string why = setting_refused(command); !why.empty())
                return reject(topic, why);
            uint16_t read_back = 0;
            if (const int failed = link_.write_setting(s, uint16_t(command.value), read_back))
                return command_failed(command, failed);
            settings_[command.index] = read_back;
            publish(topics_.setting_state(s), std::to_string(read_back), true);
            if (read_back != command.value)
                reject(topic, std::string(s.name) + " reads back " + std::to_string(read_back) +
                                  " after " + std::to_string(command.value) + " was written");
            return;
        }
        case Target::restore_defaults:
            if (refuse_offline(topics_.restore_defaults_command)) return;
            if (const int failed = link_.restore_defaults()) return command_failed(command, failed);
            for (size_t i = 0; i < std::size(zentak::keypad_settings); ++i) {
                uint16_t value = 0;
                if (const int failed = link_.read_setting(zentak::keypad_settings[i], value))
                    return module_lost(failed);
                settings_[i] = value;
                publish(topics_.setting_state(zentak::keypad_settings[i]), std::to_string(value),
                        true);
            }
            return;
    }
}

// --- The two ways to run ----------------------------------------------------

int Bridge::run() {
    std::string error;
    if (!set_up_client(error)) {
        log_.write(keyd::Level::error, error);
        return frontend::exit_usage;
    }
    next_poll_ = next_connect_ = next_readings_ = Clock::now();
    poll_module();  // the first contact: identity and settings, or the module is offline
    for (;;) {
        const auto now = Clock::now();
        if (link_state_ == Link::down && now >= next_connect_) start_connecting();
        if (link_state_ == Link::connecting && Clock::now() >= connect_deadline_) {
            // Said first: the disconnect below reports a clean end of its own.
            connection_failed(no_answer());
            mosquitto_disconnect(client_);
        }
        if (link_state_ == Link::up && rediscover_at_ && now >= *rediscover_at_) {
            rediscover_at_.reset();
            publish_all();
        }
        if ((link_state_ == Link::up || !module_online_) && Clock::now() >= next_poll_)
            poll_module();
        // One command a pass, so that the key polls and the broker's socket
        // (its keepalive included) come between any two.
        if (link_state_ == Link::up && !commands_.empty() && module_steady())
            run_command(*commands_.take());
        if (link_state_ == Link::up && module_online_ && s_.config.readings_interval_s > 0 &&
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
        if (link_state_ == Link::down) until = std::min(until, next_connect_);
        if (link_state_ == Link::connecting) until = std::min(until, connect_deadline_);
        if (link_state_ == Link::up || !module_online_) until = std::min(until, next_poll_);
        if (rediscover_at_) until = std::min(until, *rediscover_at_);
        if (link_state_ == Link::up && !commands_.empty() && module_steady()) until = Clock::now();
        if (!wait(until)) break;
    }
    // A clean stop: the bridge says so itself rather than through its will.
    stopping_ = true;
    if (link_state_ == Link::up) {
        publish(topics_.bridge_availability, "offline", true);
        const auto give_up = Clock::now() + seconds(2);
        while (!unacknowledged_.empty() && link_state_ == Link::up && Clock::now() < give_up)
            if (!wait(give_up)) break;
        mosquitto_disconnect(client_);
        mosquitto_loop_write(client_, 1);
    }
    return frontend::exit_ok;
}

void Bridge::remove_everything() {
    const DeviceInfo device = device_info();
    publish(device_config(s_.config.discovery_prefix, topics_, device).topic, "", true);
    for (const std::string &topic : per_entity_config_topics(s_.config.discovery_prefix, device))
        publish(topic, "", true);
    std::vector<std::string> states = {topics_.bridge_availability,
                                       topics_.module_availability,
                                       topics_.version,
                                       topics_.device_id,
                                       topics_.readings,
                                       topics_.bridge_version,
                                       topics_.diagnostics,
                                       topics_.backlight_state,
                                       topics_.contrast_state,
                                       topics_.row_state[0],
                                       topics_.row_state[1],
                                       topics_.prefix + "/panel/page"};
    for (const zentak::KeypadSetting &s : zentak::keypad_settings)
        states.push_back(topics_.setting_state(s));
    for (const std::string &topic : states) publish(topic, "", true);
    removed_ = true;
}

int Bridge::remove() {
    removing_ = true;
    std::string error;
    if (!set_up_client(error)) {
        log_.write(keyd::Level::error, error);
        return frontend::exit_usage;
    }
    const auto give_up = Clock::now() + seconds(30);
    next_connect_ = Clock::now();
    while (Clock::now() < give_up) {
        if (link_state_ == Link::down && Clock::now() >= next_connect_) start_connecting();
        if (removed_ && unacknowledged_.empty()) {
            stopping_ = true;
            mosquitto_disconnect(client_);
            mosquitto_loop_write(client_, 1);
            log_.write(keyd::Level::info,
                       "removed the discovery configs and retained states of " + topics_.prefix);
            return frontend::exit_ok;
        }
        Clock::time_point until = give_up;
        if (link_state_ == Link::down) until = std::min(until, next_connect_);
        if (!wait(until)) return frontend::exit_output;
    }
    log_.write(keyd::Level::error, "gave up removing after 30 s: the broker did not take it all");
    return frontend::exit_output;
}

}  // namespace mqtt
