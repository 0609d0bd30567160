// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Which page is shown: each for its dwell time, then the next whose
// condition holds; keys turn them too. Time comes in from the caller, so
// that tests turn pages without waiting.
#ifndef ZENTAK_MQTT_PANEL_PAGES_H
#define ZENTAK_MQTT_PANEL_PAGES_H

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "mqtt/panel/panel_file.h"

namespace mqtt::panel {

using Steady = std::chrono::steady_clock;

class Pages {
  public:
    // shown(i): whether page i may be shown now (its condition holds).
    Pages(const std::vector<PageConfig> &pages, std::function<bool(size_t)> shown);

    // After time passed or a condition changed: the page that is to be shown.
    void update(Steady::time_point now);
    // A key: step pages forward (1) or back (-1) among those shown, and
    // restart the dwell.
    void turn(int step, Steady::time_point now);
    // Shows page i now (if it may be shown); false if it may not.
    bool show(size_t i, Steady::time_point now);
    // The page shown; nothing while no page's condition holds.
    std::optional<size_t> current() const { return current_; }
    // When update() next turns the page by time.
    std::optional<Steady::time_point> next_turn() const;

  private:
    std::optional<size_t> step_from(size_t from, int step) const;

    const std::vector<PageConfig> &pages_;
    std::function<bool(size_t)> shown_;
    std::optional<size_t> current_;
    Steady::time_point since_{};
    bool started_ = false;
};

}  // namespace mqtt::panel

#endif
