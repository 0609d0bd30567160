// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The key claim, inside the library only: which process takes a module's
// keys out of its read-once buffer. Connections are told here when they are
// made and ended; the key operations ask may_take() first.
#ifndef ZENTAK_KEY_CLAIM_H
#define ZENTAK_KEY_CLAIM_H

#include <cstddef>
#include <cstdint>

namespace zentak_keys {

// A new connection to the module at address on the bus device path (as the
// caller named it, for messages and the input device's name).
void remember(int handle, uint8_t address, const char *bus_path);
// Before the connection's descriptor is closed: the claim ends with the
// module's last connection in this process.
void forget(int handle);
// After a descriptor of this process was closed: closing any descriptor of a
// device drops the process's record locks on it, the holder's name with them.
void after_close();

// True when this process may take the module's keys: it holds the claim, or
// has just taken it, or the connection has nothing to lock (a test bus).
// False with EBUSY noted while another process holds the claim.
bool may_take(int handle);

int claim(int handle);
int unclaim(int handle);
// 1: another process holds the claim (pid 0 and "" where it cannot be told);
// 0: none does, or this process does; -1 with errno.
int holder(int handle, int32_t *pid, char *name, size_t size);
int device(int handle, char *path, size_t size);
int note(int handle, char *text, size_t size);

}  // namespace zentak_keys

#endif
