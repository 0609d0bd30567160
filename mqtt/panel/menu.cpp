// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The menu's walk, its two rows and what it publishes.
#include "mqtt/panel/menu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mqtt/panel/template.h"

namespace mqtt::panel {

Menu::Menu(const MenuConfig &config, zentak::rom::Rom rom,
           std::function<const std::optional<std::string> &(int)> state)
    : config_(config), rom_(rom), state_(std::move(state)) {}

const MenuItem &Menu::current() const { return (*path_.back().items)[path_.back().cursor]; }

std::string Menu::number_text(double value, const MenuItem &item) const {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", item.precision, value);
    return text;
}

std::string Menu::state_text(const MenuItem &item) const {
    if (item.state < 0) return "";
    const std::optional<std::string> &v = state_(item.state);
    if (!v) return "-";
    if (item.kind == MenuItem::Kind::number) {
        if (const auto shown = with_precision(*v, item.precision)) return *shown + item.unit;
    }
    return *v;
}

// "[>]name      value" in 16 cells: the value kept whole at the right.
std::string Menu::line(const MenuItem &item, bool marked) const {
    const auto codes = [&](const std::string &t) {
        return zentak::rom::from_utf8(t, '?', rom_).bytes;
    };
    std::string name = std::string(marked ? ">" : " ") + codes(item.name);
    if (item.kind == MenuItem::Kind::submenu) name += codes(">");
    const std::string value = codes(state_text(item)).substr(0, row_cells - 2);
    const size_t room = row_cells - (value.empty() ? 0 : value.size() + 1);
    if (name.size() > room) name.resize(room);
    name.resize(row_cells - value.size(), ' ');
    return name + value;
}

std::array<std::string, 2> Menu::rows() const {
    std::array<std::string, 2> out{std::string(row_cells, ' '), std::string(row_cells, ' ')};
    if (!open()) return out;
    const auto codes = [&](const std::string &t) {
        return zentak::rom::from_utf8(t, '?', rom_).bytes;
    };
    const MenuItem &item = current();
    if (editing_) {
        // The item's name, and the value being chosen between arrows.
        out[0] = codes(item.name).substr(0, row_cells);
        std::string value = item.kind == MenuItem::Kind::number
                                ? codes(number_text(number_, item) + item.unit)
                                : codes(item.options[choice_]);
        value = "<" + value.substr(0, row_cells - 2) + ">";
        out[1] = std::string((row_cells - value.size()) / 2, ' ') + value;
    } else {
        const Level &level = path_.back();
        out[0] = line(item, true);
        if (level.cursor + 1 < level.items->size())
            out[1] = line((*level.items)[level.cursor + 1], false);
    }
    for (std::string &r : out) r.resize(row_cells, ' ');
    return out;
}

void Menu::move(int step) {
    if (editing_) {
        const MenuItem &item = current();
        if (item.kind == MenuItem::Kind::number) {
            // In whole steps from the minimum, so that 0.1 + 0.2 stays 0.3.
            const double steps = std::round((number_ - item.min) / item.step) + step;
            number_ = std::clamp(item.min + steps * item.step, item.min, item.max);
        } else {
            const size_t n = item.options.size();
            choice_ = (choice_ + n + size_t(step > 0 ? 1 : n - 1)) % n;
        }
        return;
    }
    Level &level = path_.back();
    const size_t n = level.items->size();
    level.cursor = (level.cursor + n + (step > 0 ? 1 : n - 1)) % n;
}

void Menu::select() {
    const MenuItem &item = current();
    if (editing_) {
        out_.push_back({item.topic, item.kind == MenuItem::Kind::number ? number_text(number_, item)
                                                                        : item.options[choice_]});
        editing_ = false;
        return;
    }
    switch (item.kind) {
        case MenuItem::Kind::submenu:
            if (path_.size() < max_menu_depth) path_.push_back({&item.items, 0});
            return;
        case MenuItem::Kind::action:
            out_.push_back({item.topic, item.payload});
            return;
        case MenuItem::Kind::toggle: {
            const std::optional<std::string> &v =
                item.state >= 0 ? state_(item.state) : std::nullopt;
            out_.push_back({item.topic, v && *v == item.on ? item.off : item.on});
            return;
        }
        case MenuItem::Kind::number: {
            editing_ = true;
            number_ = item.min;
            if (item.state >= 0)
                if (const std::optional<std::string> &v = state_(item.state)) {
                    char *end = nullptr;
                    const double x = std::strtod(v->c_str(), &end);
                    if (end != v->c_str() && std::isfinite(x))
                        number_ = std::clamp(x, item.min, item.max);
                }
            return;
        }
        case MenuItem::Kind::selection: {
            editing_ = true;
            choice_ = 0;
            if (item.state >= 0)
                if (const std::optional<std::string> &v = state_(item.state))
                    for (size_t i = 0; i < item.options.size(); ++i)
                        if (item.options[i] == *v) choice_ = i;
            return;
        }
    }
}

bool Menu::take_key(int key, Steady::time_point now) {
    if (key < 0) return false;
    update(now);
    if (!open()) {
        if (key != config_.open_key || config_.items.empty()) return false;
        path_.push_back({&config_.items, 0});
        last_key_ = now;
        return true;
    }
    if (key == config_.up)
        move(-1);
    else if (key == config_.down)
        move(1);
    else if (key == config_.select)
        select();
    else if (key == config_.back) {
        if (editing_)
            editing_ = false;  // what was chosen is not sent
        else
            path_.pop_back();
    } else {
        return false;  // not the menu's: an event as always
    }
    last_key_ = now;
    return true;
}

void Menu::update(Steady::time_point now) {
    if (open() && config_.timeout_s > 0 &&
        now - last_key_ >= std::chrono::seconds(config_.timeout_s)) {
        path_.clear();
        editing_ = false;
    }
}

std::optional<Steady::time_point> Menu::closes_at() const {
    if (!open() || config_.timeout_s == 0) return std::nullopt;
    return last_key_ + std::chrono::seconds(config_.timeout_s);
}

std::vector<Publication> Menu::take_publications() {
    std::vector<Publication> out;
    out.swap(out_);
    return out;
}

}  // namespace mqtt::panel
