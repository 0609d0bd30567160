// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The broker link on libmosquitto, driven from its owner's poll().
#include "mqtt/broker_link.h"

#include <mosquitto.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "daemon/retry.h"
#include "mqtt/payloads.h"

namespace mqtt {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto longest_broker_retry = seconds(60);
constexpr auto longest_connect_wait = seconds(10);  // or the keepalive, when shorter
// Read before the loop looks at the keys again.
constexpr int most_packets_a_pass = 200;
constexpr int session_taken_over = 0x8E;  // MQTT 5's reason code

std::string seconds_text(Clock::duration d) {
    const auto ms = std::chrono::duration_cast<milliseconds>(d).count();
    return std::to_string((ms + 500) / 1000) + " s";
}

}  // namespace

milliseconds broker_retry_delay(unsigned failures) {
    return std::chrono::duration_cast<milliseconds>(zentak::daemon::doubled(
        seconds(1), failures == 0 ? 0 : failures - 1, longest_broker_retry));
}

BrokerLink::BrokerLink(const Config &config, std::string password, std::string availability,
                       zentak::daemon::Log &log, BrokerEvents &events)
    : config_(config),
      password_(std::move(password)),
      availability_(std::move(availability)),
      log_(log),
      events_(events) {}

BrokerLink::~BrokerLink() {
    if (client_ != nullptr) mosquitto_destroy(client_);
}

bool BrokerLink::set_up(std::string &error) {
    const Config &c = config_;
    client_ = mosquitto_new(c.client_id.c_str(), true, this);
    if (client_ == nullptr) {
        error = std::string("cannot make an MQTT client: ") + std::strerror(errno);
        return false;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION,
                         c.protocol == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    // Each packet goes as soon as it is written: by Nagle's rule a state
    // would wait for the broker's delayed acknowledgement of the command's
    // PUBACK (up to 40 ms), since both are small.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(client_, on_connect);
    mosquitto_disconnect_callback_set(client_, on_disconnect);
    mosquitto_message_callback_set(client_, on_message);
    mosquitto_publish_callback_set(client_, on_publish);
    mosquitto_log_callback_set(client_, on_log);
    const std::string offline = "offline";
    mosquitto_will_set(client_, availability_.c_str(), int(offline.size()), offline.data(), 1,
                       true);
    if (!c.username.empty() || !password_.empty()) {
        mosquitto_username_pw_set(client_, c.username.empty() ? nullptr : c.username.c_str(),
                                  password_.empty() ? nullptr : password_.c_str());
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
            log_.write(zentak::daemon::Level::warning,
                       "tls_verify = no: the broker's certificate and name are not checked, so "
                       "anyone on the way can read and change what the bridge sends");
        }
    }
    return true;
}

// --- Connecting -------------------------------------------------------------

void BrokerLink::connect_if_due(Clock::time_point now) {
    if (state_ == State::down && now >= next_connect_) start_connecting();
}

void BrokerLink::tend(Clock::time_point now) {
    connect_if_due(now);
    if (state_ == State::connecting && Clock::now() >= connect_deadline_) {
        // Said first: the disconnect below reports a clean end of its own.
        connection_failed(no_answer());
        mosquitto_disconnect(client_);
    }
}

Clock::time_point BrokerLink::next_due(Clock::time_point until) const {
    if (state_ == State::down) until = std::min(until, next_connect_);
    if (state_ == State::connecting) until = std::min(until, connect_deadline_);
    return until;
}

void BrokerLink::start_connecting() {
    const Config &c = config_;
    last_library_error_.clear();
    refused_.clear();
    errno = 0;
    const int rc =
        ever_connected_ || attempted_
            ? mosquitto_reconnect_async(client_)
            : mosquitto_connect_async(client_, c.host.c_str(), int(c.port), int(c.keepalive_s));
    attempted_ = true;
    state_ = State::connecting;
    connect_deadline_ = Clock::now() + connect_timeout();
    if (rc != MOSQ_ERR_SUCCESS) {
        // The TLS handshake may already have failed here, with the library's
        // own reason logged (on_log).
        saved_errno_ = errno;
        connection_failed(failure_reason(rc));
    }
}

void BrokerLink::connection_failed(const std::string &reason) {
    if (state_ == State::down) return;
    const bool was_up = state_ == State::up;
    state_ = State::down;
    events_.broker_lost();
    const Config &c = config_;
    const std::string broker =
        c.host + ":" + std::to_string(c.port) + (c.tls ? " (TLS)" : " (without TLS)");
    if (was_up) {
        failures_ = 0;
        last_failure_logged_.clear();
        log_.write(zentak::daemon::Level::warning, "lost the connection to the broker " + broker +
                                                       ": " + reason + "; reconnecting");
    }
    const milliseconds delay = broker_retry_delay(++failures_);
    next_connect_ = Clock::now() + delay;
    if (!was_up && reason != last_failure_logged_) {
        log_.write(zentak::daemon::Level::error,
                   "cannot connect to the broker " + broker + ": " + reason + "; trying again in " +
                       seconds_text(delay) + ", then at growing intervals up to 60 s");
        last_failure_logged_ = reason;
    }
}

void BrokerLink::connected() {
    const Config &c = config_;
    state_ = State::up;
    if (ever_connected_) ++reconnects_;
    ever_connected_ = true;
    failures_ = 0;
    last_failure_logged_.clear();
    log_.write(zentak::daemon::Level::info, "connected to the broker " + c.host + ":" +
                                                std::to_string(c.port) +
                                                (c.tls ? " with TLS" : "") + " as " + c.client_id +
                                                ", topics under " + c.prefix + "/");
    events_.broker_connected();
}

std::string BrokerLink::no_answer() const {
    return "it took the connection but sent no answer within " + seconds_text(connect_timeout()) +
           " (is it an MQTT broker?)";
}

Clock::duration BrokerLink::connect_timeout() const {
    return std::min<Clock::duration>(longest_connect_wait, seconds(config_.keepalive_s));
}

std::string BrokerLink::failure_reason(int rc) const {
    if (!refused_.empty()) return refused_;
    if (!last_library_error_.empty()) return last_library_error_;
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(saved_errno_ != 0 ? saved_errno_ : EIO);
    if (rc == MOSQ_ERR_KEEPALIVE && state_ == State::connecting) return no_answer();
    if (rc == MOSQ_ERR_KEEPALIVE) return "no answer from the broker within the keepalive";
    if (rc == MOSQ_ERR_TLS)
        return "the TLS handshake failed: is the broker's certificate signed by a CA of "
               "tls_ca_file "
               "or tls_ca_dir, and does it name the host?";
    if (rc == MOSQ_ERR_SUCCESS) return "the connection was closed";
    return mosquitto_strerror(rc);
}

// --- libmosquitto's callbacks -----------------------------------------------

void BrokerLink::on_connect(mosquitto *, void *self, int rc) {
    auto *b = static_cast<BrokerLink *>(self);
    if (rc == 0) {
        b->connected();
        return;
    }
    b->refused_ =
        std::string("the broker refused the connection: ") +
        (b->config_.protocol == 5 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc));
}

void BrokerLink::on_disconnect(mosquitto *, void *self, int rc) {
    auto *b = static_cast<BrokerLink *>(self);
    if (b->stopping_) return;
    const std::string id = b->config_.client_id;
    if (rc == session_taken_over) {
        b->connection_failed("another client took the client id " + id +
                             " (do two bridges share one client_id?)");
    } else if (rc == MOSQ_ERR_CONN_LOST && b->state_ == State::up) {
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

void BrokerLink::on_message(mosquitto *, void *self, const mosquitto_message *m) {
    auto *b = static_cast<BrokerLink *>(self);
    // The length first: nothing of an oversized payload is copied.
    const std::string_view payload(static_cast<const char *>(m->payload),
                                   size_t(std::max(0, m->payloadlen)));
    b->events_.broker_message(m->topic != nullptr ? m->topic : "", payload, m->retain);
}

void BrokerLink::on_publish(mosquitto *, void *self, int mid) {
    static_cast<BrokerLink *>(self)->unacknowledged_.erase(mid);
}

void BrokerLink::on_log(mosquitto *, void *self, int level, const char *text) {
    // The library's own reason for a failure that its return codes only
    // name (a TLS handshake's "certificate verify failed"), made printable,
    // as it may quote what the broker sent.
    if (level == MOSQ_LOG_ERR)
        static_cast<BrokerLink *>(self)->last_library_error_ = printable(text);
}

// --- The socket -------------------------------------------------------------

int BrokerLink::socket() const { return client_ != nullptr ? mosquitto_socket(client_) : -1; }

short BrokerLink::poll_events() const {
    return short(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0));
}

void BrokerLink::service(short revents) {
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
        // What was read is acknowledged now rather than by the kernel's
        // delayed ACK: a broker that holds small packets while one is not
        // acknowledged (Nagle's rule, mosquitto's default) would otherwise
        // hold the next command back for up to 40 ms.
        if (const int fd = mosquitto_socket(client_); fd >= 0) {
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
    }
    if (rc == MOSQ_ERR_SUCCESS && (revents & POLLOUT)) rc = mosquitto_loop_write(client_, 1);
    if (rc == MOSQ_ERR_ERRNO) saved_errno_ = errno;
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(client_);
    if (mosquitto_socket(client_) < 0 && state_ != State::down && !stopping_)
        connection_failed(failure_reason(rc));
}

void BrokerLink::idle() {
    if (client_ != nullptr && state_ != State::down) mosquitto_loop_misc(client_);
}

// --- Publishing -------------------------------------------------------------

void BrokerLink::publish(const std::string &topic, const std::string &payload, bool retain,
                         int qos) {
    if (state_ != State::up) return;
    int mid = 0;
    const int rc = mosquitto_publish(client_, &mid, topic.c_str(), int(payload.size()),
                                     payload.data(), qos, retain);
    if (rc == MOSQ_ERR_SUCCESS && qos > 0) unacknowledged_.insert(mid);
}

void BrokerLink::subscribe(const std::string &pattern) {
    mosquitto_subscribe(client_, nullptr, pattern.c_str(), 1);
}

void BrokerLink::announce(bool online) {
    publish(availability_, online ? "online" : "offline", true);
}

void BrokerLink::disconnect() {
    mosquitto_disconnect(client_);
    mosquitto_loop_write(client_, 1);
}

}  // namespace mqtt
