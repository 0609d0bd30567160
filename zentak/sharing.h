// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The library's sharing lock, inside the library only: which connections
// exist (handle, device, address) and the exclusion that makes each operation
// one unit on the bus.
#ifndef ZENTAK_SHARING_H
#define ZENTAK_SHARING_H

#include <signal.h>

#include <cstdint>

#include "zentak/record.h"

namespace zentak_sharing {

struct Module;

// Remembers a new connection for its lock. 0, or -1 with errno (EMFILE when
// the process has more connections than the table holds).
int remember(int handle, uint8_t address);

// Forgets a connection and closes its descriptor: 0, or -1 with errno.
int forget_and_close(int handle);

// Takes the module for this thread: waits for every other user of the
// library on the same bus device and address. Nests. *held is the module
// whose lock between threads this thread now holds (leave() it), or nullptr
// when it holds nothing (a handle closed while this thread waited). 0, or -1
// with errno: EBADF when nothing is held, ENOLCK and the like when only the
// lock between processes could not be taken.
int enter(int handle, Module **held);
// The same, waiting at most milliseconds (-1: for ever); out of time it
// holds nothing and fails with ETIMEDOUT.
int enter_within(int handle, Module **held, int milliseconds);
void leave(Module *held);
// By handle, for zentak_release(): 0, or -1 with EPERM when this thread does
// not hold the module, EBADF for no connection.
int release(int handle);
// 1 when handle is a connection of this library, else 0.
int known(int handle);

// The record of the module this thread holds, for the unit's operation to
// say how far it got; nullptr where there is none.
zentak_record::Record *record_of(const Module *held);

// Before a display or settings write of the module this thread holds.
void wrote(Module *held, zentak_record::Writes what);
// The counts of display and settings writes of handle's module: 0; -1 with
// EBADF for no connection, ENOENT where they cannot be known (a bus device
// without a record to be trusted, or whose lock could not be taken).
int write_counts(int handle, uint32_t &display, uint32_t &settings);

// One operation's hold; a lock that cannot be taken leaves the operation to
// run as it would alone, so a connection without one still works. The
// signals that end a program by default wait for the unit's end, so that
// none cuts an exchange on the bus (an operation nested in another's unit
// leaves it to the outer one).
class Unit {
  public:
    explicit Unit(int handle);
    ~Unit();
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

    zentak_record::Record *record() const { return record_of(module_); }
    void wrote(zentak_record::Writes what) const { zentak_sharing::wrote(module_, what); }

  private:
    Module *module_ = nullptr;
    bool masked_ = false;
    sigset_t saved_{};
};

// A hold that lets signals through: for one transaction, which a signal
// cannot cut, and for an operation of several units that may take longer
// than a signal should wait (a long text), between its units.
class Sequence {
  public:
    explicit Sequence(int handle) { enter(handle, &module_); }
    ~Sequence() { leave(module_); }
    Sequence(const Sequence &) = delete;
    Sequence &operator=(const Sequence &) = delete;

    zentak_record::Record *record() const { return record_of(module_); }
    void wrote(zentak_record::Writes what) const { zentak_sharing::wrote(module_, what); }

  private:
    Module *module_ = nullptr;
};

}  // namespace zentak_sharing

#endif
