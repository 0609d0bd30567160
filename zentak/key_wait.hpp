// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Waiting for the next key on the C++ interface. The module has no line that
// signals a key, so the key buffer is asked at a fixed interval with the
// thread asleep in between; the interval bounds both how late a key is seen
// and what the wait costs. While another program (zentak_keyd) holds the
// key claim, the keys come from the input device it makes instead.
#ifndef ZENTAK_KEY_WAIT_HPP
#define ZENTAK_KEY_WAIT_HPP

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "zentak/key_device.h"
#include "zentak/zentak.hpp"

namespace zentak {

// 20 looks a second, as zentak_keyd takes them by default: a key is seen
// within 50 ms, and a wait costs well under 1 % of a core.
inline constexpr std::chrono::milliseconds key_poll_interval{50};

// One per connection that waits for keys. It keeps zentak_keyd's input
// device open from one wait to the next, so that no key pressed between
// two waits is missed there.
class KeyWaiter {
  public:
    // The next key code, or nothing once timeout has passed; without a
    // timeout it waits until a code comes, and a timeout of zero looks once.
    // stop() is asked after each pause, and at once when a signal cuts a
    // pause short; true ends the wait with nothing. A failed transaction
    // throws as key() does; so does the claim held elsewhere with no input
    // device to read (EBUSY, saying who reads the keys).
    template <class Stop>
    std::optional<uint8_t> wait(Module &module, std::optional<std::chrono::nanoseconds> timeout,
                                Stop &&stop,
                                std::chrono::nanoseconds interval = key_poll_interval) {
        using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
        Clock::time_point deadline = Clock::time_point::max();
        if (timeout) {
            const Clock::time_point start = Clock::now();
            const auto wait = std::max(*timeout, std::chrono::nanoseconds{0});
            // Centuries are "no timeout", not an overflow.
            if (wait < Clock::time_point::max() - start) deadline = start + wait;
        }
        for (;;) {
            const Clock::time_point now = Clock::now();
            const auto pause = std::min<Clock::duration>(
                interval, std::max<Clock::duration>(deadline - now, Clock::duration::zero()));
            bool paused = false;
            if (const std::optional<uint8_t> code = look(module, pause, paused)) return code;
            if (Clock::now() >= deadline) return std::nullopt;
            if (!paused && sleep_until(now + pause, stop)) return std::nullopt;
            if (stop()) return std::nullopt;
        }
    }

    // Closes the input device, with the connection.
    void forget() {
        const std::lock_guard lock(mutex_);
        device_.reset();
    }

  private:
    // One look at the module, or at the input device for up to pause (then
    // paused is set).
    std::optional<uint8_t> look(Module &module, std::chrono::nanoseconds pause, bool &paused) {
        const std::lock_guard lock(mutex_);
        if (!device_) {
            // Another thread's or program's hold keeps the module for as long
            // as it likes: wait for it only as long as this look may pause,
            // so that the timeout counts that wait too.
            const int handle = module.handle();
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(pause).count();
            const bool held = zentak_hold_within(handle, static_cast<int>(ms)) == 0;
            // Any other failure (a closed connection) is key()'s to say.
            if (!held && errno == ETIMEDOUT) {
                paused = true;
                return std::nullopt;
            }
            struct Release {
                int handle;
                ~Release() {
                    if (handle >= 0) zentak_release(handle);
                }
            } release{held ? handle : -1};
            try {
                if (const uint8_t code = module.key()) return code;
                return std::nullopt;
            } catch (const std::system_error &e) {
                if (e.code().value() != EBUSY) throw;
                auto device = std::make_unique<KeyDevice>(module.key_device());
                // Nothing to read instead: the error says who reads the keys.
                if (!device->is_open()) throw;
                device_ = std::move(device);
            }
        }
        paused = true;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(pause).count();
        uint8_t code = 0;
        // device_ is open here: set just above when it was not.
        // cppcheck-suppress nullPointerRedundantCheck
        switch (device_->next(static_cast<int>(ms), code)) {
            case KeyDevice::Got::code:
                return code;
            case KeyDevice::Got::timeout:
                return std::nullopt;
            case KeyDevice::Got::gone:
                // zentak_keyd ended: the next look asks the module again.
                device_.reset();
                return std::nullopt;
        }
        return std::nullopt;
    }

    // True when stop() ended the pause early.
    template <class Stop>
    static bool sleep_until(std::chrono::steady_clock::time_point until, Stop &stop) {
        const auto since_epoch =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch());
        const timespec wake{static_cast<time_t>(since_epoch.count() / 1000000000),
                            static_cast<long>(since_epoch.count() % 1000000000)};
        // An absolute wake-up keeps the pause whole across signals that are
        // not for us.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR)
            if (stop()) return true;
        return false;
    }

    std::mutex mutex_;
    std::unique_ptr<KeyDevice> device_;
};

}  // namespace zentak

#endif
