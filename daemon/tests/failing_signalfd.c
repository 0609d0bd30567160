/*
 * SPDX-FileCopyrightText: 2026 The zentak developers
 * SPDX-License-Identifier: GPL-2.0-or-later
 *
 * signalfd() that always fails, preloaded into a daemon to show what it does
 * when it cannot wait for its stop signals.
 */
#include <errno.h>
#include <sys/signalfd.h>

int signalfd(int fd, const sigset_t *mask, int flags) {
    (void)fd;
    (void)mask;
    (void)flags;
    errno = ENOMEM;
    return -1;
}
