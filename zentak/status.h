// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The per-thread failure status, for the library's own files.
#ifndef ZENTAK_STATUS_H
#define ZENTAK_STATUS_H

#include <cerrno>

namespace zentak_status {

// Keeps error as the status unless an earlier failure is already kept.
void note(int error);

// Runs one provider call with errno cleared, so that a failure is charged
// with its own errno and never one left over from earlier code.
template <class Call>
int noted(Call call) {
    errno = 0;
    const int result = call();
    if (result < 0) note(errno != 0 ? errno : EIO);
    return result;
}

}  // namespace zentak_status

#endif
