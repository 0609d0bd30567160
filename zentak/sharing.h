// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The library's sharing lock, inside the library only: which connections
// exist (handle, device, address) and the exclusion that makes each operation
// one unit on the bus.
#ifndef ZENTAK_SHARING_H
#define ZENTAK_SHARING_H

#include <cstdint>

namespace zentak_sharing {

// Remembers a new connection for its lock. 0, or -1 with errno (EMFILE when
// the process has more connections than the table holds).
int remember(int handle, uint8_t address);

// Forgets a connection and closes its descriptor: 0, or -1 with errno.
int forget_and_close(int handle);

// Takes the module for this thread: waits for every other user of the
// library on the same bus device and address. Nests. 0, or -1 with errno
// when the lock between processes could not be taken; the lock between
// threads is held either way, so every enter() is matched by a leave().
int enter(int handle);
// 0, or -1 with EPERM when this thread does not hold the module.
int leave(int handle);

// One operation's hold; a lock that cannot be taken leaves the operation to
// run as it would alone, so a connection without one still works.
class Unit {
  public:
    explicit Unit(int handle) : handle_(handle) { enter(handle_); }
    ~Unit() { leave(handle_); }
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

  private:
    int handle_;
};

}  // namespace zentak_sharing

#endif
