// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Key codes that may be lost in failed reads, said once a spell rather than
// a line each: the first at once, then the ones after it in a total at most
// once a period while they go on; a whole period with none ends the spell.
// zentak_keyd, zentak-mqtt and the LCDd driver all say them so. Header-only
// and without allocation, for the LCDd driver too.
#ifndef ZENTAK_DAEMON_LOSS_SPELL_H
#define ZENTAK_DAEMON_LOSS_SPELL_H

#include <chrono>
#include <cstdint>
#include <utility>

namespace zentak::daemon {

class LossSpell {
  public:
    using Nanos = std::chrono::nanoseconds;  // on a monotonic clock

    static constexpr Nanos default_every = std::chrono::seconds(60);

    explicit LossSpell(Nanos every = default_every) : every_(every) {}

    // lost codes that may be lost at now; true when they begin a spell, to
    // be said at once (they count as said).
    bool begins(uint64_t lost, Nanos now) {
        if (lost == 0) return false;
        total_ += lost;
        if (total_ != lost) {
            unsaid_ += lost;
            return false;
        }
        said_at_ = now;
        return true;
    }

    // The codes to total now, or 0 for nothing to say; asked often (each
    // poll or key read), it ends the spell once a whole period passed
    // without one.
    uint64_t due(Nanos now) {
        if (total_ == 0 || now - said_at_ < every_) return 0;
        if (unsaid_ == 0) {
            total_ = 0;
            return 0;
        }
        said_at_ = now;
        return std::exchange(unsaid_, 0);
    }

    // What the last line has not said yet, taken: for a line at the stop.
    uint64_t take_unsaid() { return std::exchange(unsaid_, 0); }

    uint64_t total() const { return total_; }  // in this spell, said or not
    Nanos every() const { return every_; }
    long every_seconds() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(every_).count());
    }

  private:
    Nanos every_;
    uint64_t total_ = 0;  // 0: no spell
    uint64_t unsaid_ = 0;
    Nanos said_at_{};
};

}  // namespace zentak::daemon

#endif
