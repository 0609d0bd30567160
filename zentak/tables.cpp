// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The mutex over the library's per-process tables, its fork handlers and the
// one-byte lock helper.
#include "zentak/tables.h"

#include <cerrno>

namespace zentak_tables {

namespace {

pthread_mutex_t table_mutex = PTHREAD_MUTEX_INITIALIZER;

void before_fork() { pthread_mutex_lock(&table_mutex); }
void after_fork_in_parent() { pthread_mutex_unlock(&table_mutex); }
void after_fork_in_child() {
    zentak_sharing::after_fork_in_child();
    zentak_keys::after_fork_in_child();
    // Only the forking thread is left, and it held the mutex.
    table_mutex = PTHREAD_MUTEX_INITIALIZER;
}

}  // namespace

TableLock::TableLock() { pthread_mutex_lock(&table_mutex); }
TableLock::~TableLock() { pthread_mutex_unlock(&table_mutex); }

void watch_forks() {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once,
                 [] { pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child); });
}

int set_lock(int fd, off_t at, short type, int command) {
    flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    int result;
    while ((result = fcntl(fd, command, &range)) < 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace zentak_tables
