/* SPDX-FileCopyrightText: 2026 The zentak developers
 * SPDX-License-Identifier: GPL-2.0-or-later
 *
 * Started with standard input, output and error closed, as some service
 * managers start programs: the connection must not become one of them, and
 * must be close-on-exec. Writes what it found to the file named first (a
 * descriptor it opens before closing the three) and exits 0 when all is
 * right.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "zentak/zentak.h"

int main(int argc, char **argv) {
    char version[8];
    int out;
    int handle;
    int flags;
    FILE *report;

    if (argc != 3) return 2;
    out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return 2;
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);

    handle = zentak_join(0x3c);
    flags = handle >= 0 ? fcntl(handle, F_GETFD) : -1;
    zentak_clearError();
    Version(handle, version);

    report = fdopen(out, "w");
    if (report == NULL) return 2;
    fprintf(report, "handle above 2: %s\nclose-on-exec: %s\nversion: %s\n",
            handle > STDERR_FILENO ? "yes" : "no",
            flags >= 0 && (flags & FD_CLOEXEC) ? "yes" : "no",
            zentak_error() == 0 ? version : "failed");
    fclose(report);
    return handle > STDERR_FILENO && flags >= 0 && (flags & FD_CLOEXEC) &&
                   strcmp(version, argv[2]) == 0
               ? 0
               : 1;
}
