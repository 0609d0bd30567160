// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The bridge's connection to its broker on libmosquitto: connecting with a
// back-off, the reasons a connection failed or went, the acknowledgements of
// what was published, the count of reconnects, and the bridge's availability
// (its will, and the "online"/"offline" it says itself). It knows nothing of
// the module: what arrives and when the link comes up goes to its events.
// Driven from the owner's poll(): it hands out its socket and takes what
// poll() found on it.
#ifndef ZENTAK_MQTT_BROKER_LINK_H
#define ZENTAK_MQTT_BROKER_LINK_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "daemon/log.h"
#include "mqtt/config.h"

struct mosquitto;
struct mosquitto_message;

namespace mqtt {

using Clock = std::chrono::steady_clock;

// The wait before the next try after this many failures in a row: 1 s,
// doubling, at most 60 s.
std::chrono::milliseconds broker_retry_delay(unsigned failures);

// What the link tells its owner, from inside BrokerLink's calls.
class BrokerEvents {
  public:
    virtual ~BrokerEvents() = default;
    // The broker took the connection (it was logged): subscribe, publish.
    virtual void broker_connected() = 0;
    // The connection went, or a try failed (it was logged).
    virtual void broker_lost() = 0;
    virtual void broker_message(std::string_view topic, std::string_view payload,
                                bool retained) = 0;
};

// Members kept in the groups of what they are for, not packed for size: a
// program has one link.
class BrokerLink {  // NOLINT(clang-analyzer-optin.performance.Padding)
  public:
    // availability: the topic of the bridge's will and of its own word.
    BrokerLink(const Config &config, std::string password, std::string availability,
               zentak::daemon::Log &log, BrokerEvents &events);
    ~BrokerLink();
    BrokerLink(const BrokerLink &) = delete;
    BrokerLink &operator=(const BrokerLink &) = delete;

    // The client with its options, will and TLS files; false with why.
    bool set_up(std::string &error);

    // Starts a try when one is due.
    void connect_if_due(Clock::time_point now);
    // connect_if_due(), and gives up on a broker that took the connection
    // but does not answer it.
    void tend(Clock::time_point now);
    // When the next try is due (while down).
    Clock::time_point next_connect() const { return next_connect_; }
    // The next time tend() has something to do, or until if sooner.
    Clock::time_point next_due(Clock::time_point until) const;

    // The socket to wait on (or -1) and the poll() events it wants.
    int socket() const;
    short poll_events() const;
    // One pass of the socket's work after poll().
    void service(short revents);
    // The library's timers when there is no socket to wait on.
    void idle();

    bool up() const { return state_ == State::up; }
    bool down() const { return state_ == State::down; }
    // The broker was reached at least once (else nothing was said there).
    bool ever_connected() const { return ever_connected_; }
    // Connections after the first.
    uint64_t reconnects() const { return reconnects_; }

    // Nothing is sent unless the link is up.
    void publish(const std::string &topic, const std::string &payload, bool retain, int qos = 1);
    void subscribe(const std::string &pattern);
    // "online" or "offline" on the availability topic, retained.
    void announce(bool online);
    bool all_acknowledged() const { return unacknowledged_.empty(); }

    // From now on a closed connection is the end, not a failure to retry.
    void stopping() { stopping_ = true; }
    // A clean end: the broker is told, so no will is sent.
    void disconnect();

  private:
    static void on_connect(mosquitto *, void *self, int rc);
    static void on_disconnect(mosquitto *, void *self, int rc);
    static void on_message(mosquitto *, void *self, const mosquitto_message *message);
    static void on_publish(mosquitto *, void *self, int mid);
    static void on_log(mosquitto *, void *self, int level, const char *text);

    void start_connecting();
    void connection_failed(const std::string &reason);
    void connected();
    std::string failure_reason(int rc) const;
    // How long a broker that took the connection may take to answer it.
    Clock::duration connect_timeout() const;
    std::string no_answer() const;

    const Config &config_;
    std::string password_, availability_;
    zentak::daemon::Log &log_;
    BrokerEvents &events_;
    mosquitto *client_ = nullptr;

    enum class State { down, connecting, up } state_ = State::down;
    bool ever_connected_ = false, attempted_ = false, stopping_ = false;
    std::string refused_;  // the broker's reason for refusing, from its CONNACK
    int saved_errno_ = 0;
    unsigned failures_ = 0;
    std::string last_failure_logged_;
    std::string last_library_error_;  // libmosquitto's own error text (TLS, ...)
    Clock::time_point next_connect_{}, connect_deadline_{};
    uint64_t reconnects_ = 0;
    // Publications still waiting for the broker.
    std::set<int> unacknowledged_;
};

}  // namespace mqtt

#endif
