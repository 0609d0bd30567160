// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The backlight the panel wants: its level, dimmed after a while without a
// key, off in the hours of a schedule; a touch while it is dimmed or off
// only wakes it. Time comes from the caller, as for the pages.
#ifndef ZENTAK_MQTT_PANEL_BACKLIGHT_H
#define ZENTAK_MQTT_PANEL_BACKLIGHT_H

#include <chrono>
#include <ctime>
#include <optional>

namespace mqtt::panel {

using Steady = std::chrono::steady_clock;

struct BacklightConfig {
    bool on = false;  // the file has a backlight section
    unsigned level = 255, dim_level = 16;
    unsigned idle_s = 0;  // 0: never dims
    // Off from one minute of the day to another (minutes after midnight,
    // local time; the span may run past midnight); equal: no schedule.
    unsigned off_from = 0, off_to = 0;
    bool wake_only = true;  // a touch while dim or off wakes and is used up
};

class Backlight {
  public:
    explicit Backlight(const BacklightConfig &config) : config_(config), lit_(config.level) {}

    // The idle time counts from the start as from a touch.
    void begin(Steady::time_point now) {
        if (!last_key_) last_key_ = now;
    }
    // A key: true when it only woke the backlight (and is used up).
    bool take_key(Steady::time_point now, const std::tm &local);
    // The level now.
    unsigned level(Steady::time_point now, const std::tm &local) const;
    // Home Assistant's light: on or off, and the level it lights at from now
    // on (0: off). Either lights it now, as a touch would; off lasts until
    // it is turned on again, and a touch meanwhile lights it for the idle
    // time (or a minute), as in the schedule's hours.
    void command(std::optional<bool> on, std::optional<unsigned> level, Steady::time_point now);
    // When the level next changes by itself (the dimming; the schedule is
    // checked at each minute by the caller).
    std::optional<Steady::time_point> next_change(Steady::time_point now) const;

  private:
    bool scheduled_off(const std::tm &local) const;
    bool awake_in_schedule(Steady::time_point now) const;

    const BacklightConfig &config_;
    unsigned lit_;      // the level when lit: the file's, or Home Assistant's
    bool off_ = false;  // turned off by Home Assistant
    Steady::time_point off_at_{};
    std::optional<Steady::time_point> last_key_;
};

}  // namespace mqtt::panel

#endif
