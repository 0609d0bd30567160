// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// One poll of the module's key buffer through the library.
#ifndef ZENTAK_DAEMON_MODULE_POLL_H
#define ZENTAK_DAEMON_MODULE_POLL_H

#include "daemon/loop.h"

namespace zentak::daemon {

// Holds the module, asks how many key codes wait (command 2) and takes
// exactly that many (command 3), then releases it. A code of 0 means the
// buffer emptied sooner and ends the poll; a failed transaction ends it too,
// with the codes read before it.
PollResult poll_module(int handle);

}  // namespace zentak::daemon

#endif
