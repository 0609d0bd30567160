// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The panel as the bridge sees it: the topics it wants, the messages and
// keys it takes, and the two rows of display codes it shows now. It never
// touches the module or the broker itself; the bridge writes the rows
// (only the cells that change) and subscribes the topics.
#ifndef ZENTAK_MQTT_PANEL_PANEL_H
#define ZENTAK_MQTT_PANEL_PANEL_H

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/panel/backlight.h"
#include "mqtt/panel/menu.h"
#include "mqtt/panel/messages.h"
#include "mqtt/panel/pages.h"
#include "mqtt/panel/panel_file.h"

namespace mqtt::panel {

using Wall = std::chrono::system_clock;

// The moment, on both clocks: the steady one for dwell times, the wall one
// for the time shown.
struct Now {
    Steady::time_point steady;
    Wall::time_point wall;
    static Now real() { return {Steady::now(), Wall::now()}; }
};

class Panel {
  public:
    // prefix: the bridge's topics, under which messages come as commands.
    Panel(PanelConfig config, std::string board, zentak::rom::Rom rom, const std::string &prefix);
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    // The topics the panel's values come from, each once.
    std::vector<std::string> topics() const;
    // A message on one of them, or a message to show; false for a topic
    // that is not the panel's. A retained message to show is not shown:
    // it would come again at every start. error: why a message to show
    // was refused (for the bridge's error topic).
    bool take_message(const std::string &topic, const std::string &payload, bool retained, Now now,
                      std::string &error);
    // Home Assistant's notify entity sends here (under the bridge's
    // prefix, which the bridge subscribes already); empty: off.
    const std::string &notify_topic() const { return notify_topic_; }
    // The page shown, as Home Assistant's select entity has it: its name
    // ("" while none shows), and the command that shows one.
    std::string page_name() const;
    std::string page_state_topic() const { return prefix_ + "/panel/page"; }
    std::string page_command_topic() const { return prefix_ + "/panel/page/set"; }
    // A key press; true when the panel used it and it is not to go out as an event.
    bool take_key(int key, Now now);
    // The rows shown now (row_cells codes each), after time moved on.
    std::array<std::string, 2> rows(Now now);
    // The latest moment to call rows() again for the display to stay right.
    Steady::time_point next_change(Now now) const;

    const std::vector<IconConfig> &icons() const { return config_.icons; }
    const PanelConfig &config() const { return config_; }
    std::optional<size_t> page() const { return pages_.current(); }
    const Messages &messages() const { return messages_; }
    // A row of what shows now scrolls (a long message).
    bool scrolling() const { return messages_.scrolling(); }
    const Menu &menu() const { return menu_; }
    // What the menu published since the last call: for the bridge to send.
    std::vector<Publication> take_publications() { return menu_.take_publications(); }
    // The backlight level the panel wants now; nothing without a backlight section.
    std::optional<unsigned> backlight(Now now);
    bool has_backlight() const { return config_.backlight.on; }
    // Home Assistant's light (mqtt/panel/backlight.h).
    void backlight_command(std::optional<bool> on, std::optional<unsigned> level, Now now) {
        backlight_.begin(now.steady);
        backlight_.command(on, level, now.steady);
    }

  private:
    bool holds(size_t page) const;

    PanelConfig config_;
    std::string board_;
    zentak::rom::Rom rom_;
    std::vector<std::optional<std::string>> values_;
    Pages pages_;
    Messages messages_;
    Menu menu_;
    Backlight backlight_;
    std::optional<size_t> page_under_menu_;
    bool menu_was_open_ = false;
    void after_menu(Now now);
    std::string notify_topic_;
    std::string prefix_;
};

// The text of a value from a payload: the payload itself, or the field of
// its JSON; nothing when the payload is empty or lacks the field.
std::optional<std::string> value_from_payload(const ValueConfig &value, const std::string &payload);

}  // namespace mqtt::panel

#endif
