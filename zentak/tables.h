// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// What the sharing lock's and the key claim's per-process tables share,
// inside the library only: their sizes, the one mutex over both, the one set
// of fork handlers, and the one-byte lock on a descriptor that both take.
#ifndef ZENTAK_TABLES_H
#define ZENTAK_TABLES_H

#include <fcntl.h>
#include <pthread.h>

namespace zentak_tables {

// A process drives a handful of modules; the tables leave room for many. The
// key claim's tables are as large as the sharing lock's, which refuse a
// connection first.
inline constexpr int kModules = 64;
inline constexpr int kConnections = 256;

// Holds the mutex over both tables for its scope.
class TableLock {
  public:
    TableLock();
    ~TableLock();
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;
};

// Registers the fork handlers once: the tables' mutex is held across fork(),
// so the child's copy of both tables is whole, and the child then starts
// with what each table says a child has (zentak_sharing's and zentak_keys's
// after_fork_in_child()).
void watch_forks();

// A lock of type (F_WRLCK, F_UNLCK) on the byte at `at` of fd, by command
// (F_OFD_SETLK, F_OFD_SETLKW, F_SETLK), retried when a signal cut it.
int set_lock(int fd, off_t at, short type, int command);

}  // namespace zentak_tables

namespace zentak_sharing {
void after_fork_in_child();
}
namespace zentak_keys {
void after_fork_in_child();
}

#endif
