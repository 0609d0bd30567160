// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// A menu on the keys: a tree of submenus, actions, switches, numbers and
// selections, walked with up, down, select and back, and closed by back at
// the top or after a while without a key. What it publishes is handed to
// the caller, once per select.
#ifndef ZENTAK_MQTT_PANEL_MENU_H
#define ZENTAK_MQTT_PANEL_MENU_H

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zentak/charrom.h"

namespace mqtt::panel {

using Steady = std::chrono::steady_clock;

inline constexpr size_t max_menu_depth = 8, max_menu_items = 256;

struct MenuItem {
    enum class Kind { submenu, action, toggle, number, selection } kind = Kind::action;
    std::string name;
    std::vector<MenuItem> items;  // submenu
    std::string topic;            // where a select publishes
    std::string payload;          // action
    int state = -1;  // toggle, number, selection: the value showing the state; -1: none
    std::string on = "ON", off = "OFF";   // toggle
    double min = 0, max = 100, step = 1;  // number
    int precision = 0;                    // number: decimals shown and sent
    std::string unit;                     // number
    std::vector<std::string> options;     // selection
};

struct MenuConfig {
    std::vector<MenuItem> items;
    int open_key = -1, up = -1, down = -1, select = -1, back = -1;
    unsigned timeout_s = 30;
    bool pass_keys = false;  // the menu's keys go out as events too
};

struct Publication {
    std::string topic, payload;
    bool operator==(const Publication &) const = default;
};

class Menu {
  public:
    // state(i): the text of value i, if it said anything.
    Menu(const MenuConfig &config, zentak::rom::Rom rom,
         std::function<const std::optional<std::string> &(int)> state);

    bool open() const { return !path_.empty(); }
    // A key; true when the menu used it (the caller decides whether it goes out too).
    bool take_key(int key, Steady::time_point now);
    // Closes after the timeout.
    void update(Steady::time_point now);
    std::optional<Steady::time_point> closes_at() const;
    std::array<std::string, 2> rows() const;
    // What selects published since the last call.
    std::vector<Publication> take_publications();

  private:
    struct Level {
        const std::vector<MenuItem> *items;
        size_t cursor;
    };
    const MenuItem &current() const;
    std::string line(const MenuItem &item, bool marked) const;
    std::string state_text(const MenuItem &item) const;
    std::string number_text(double value, const MenuItem &item) const;
    void select();
    void move(int step);

    const MenuConfig &config_;
    zentak::rom::Rom rom_;
    std::function<const std::optional<std::string> &(int)> state_;
    std::vector<Level> path_;
    // Editing a number or a selection: the value not yet sent.
    bool editing_ = false;
    double number_ = 0;
    size_t choice_ = 0;
    Steady::time_point last_key_{};
    std::vector<Publication> out_;
};

}  // namespace mqtt::panel

#endif
