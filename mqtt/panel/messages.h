// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Messages over the pages: each for its time or until a key, the highest
// priority first, the rest queued; text longer than a row scrolls. Time
// comes from the caller, as for the pages.
#ifndef ZENTAK_MQTT_PANEL_MESSAGES_H
#define ZENTAK_MQTT_PANEL_MESSAGES_H

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zentak/charrom.h"

namespace mqtt::panel {

using Steady = std::chrono::steady_clock;

inline constexpr size_t max_queued_messages = 16;

struct MessageDefaults {
    unsigned seconds = 10;     // 0: until a key
    int priority = 0;          // higher first
    unsigned scroll_ms = 350;  // a step of a scrolling row
};

struct PanelMessage {
    std::string title, text;  // UTF-8
    unsigned seconds = 10;    // 0: until a key
    int priority = 0;
};

// A payload as a message: plain text, or JSON {"text", "title", "seconds",
// "priority"}; nothing for an empty or unusable one, with why.
std::optional<PanelMessage> message_from_payload(const std::string &payload,
                                                 const MessageDefaults &defaults,
                                                 std::string &error);

class Messages {
  public:
    Messages(MessageDefaults defaults, zentak::rom::Rom rom) : defaults_(defaults), rom_(rom) {}

    void add(PanelMessage message, Steady::time_point now);
    // A key while a message shows: it goes, and the key is used up.
    bool take_key(Steady::time_point now);
    // Ends what has had its time.
    void update(Steady::time_point now);
    bool showing() const { return shown_.has_value(); }
    // One of the shown message's rows is longer than the display's.
    bool scrolling() const;
    // The rows of the message shown (16 codes each).
    std::array<std::string, 2> rows(Steady::time_point now) const;
    // When the rows or the message next change; nothing while none shows.
    std::optional<Steady::time_point> next_change(Steady::time_point now) const;
    size_t queued() const { return queue_.size(); }

  private:
    struct Shown {
        PanelMessage message;
        std::string rows[2];  // codes; a row longer than 16 scrolls
        Steady::time_point since;
    };
    void show_next(Steady::time_point now);
    Steady::time_point ends(const Shown &s) const;
    Steady::duration pass(const std::string &row) const;

    MessageDefaults defaults_;
    zentak::rom::Rom rom_;
    std::optional<Shown> shown_;
    std::vector<PanelMessage> queue_;  // highest priority first, in order of arrival
};

}  // namespace mqtt::panel

#endif
