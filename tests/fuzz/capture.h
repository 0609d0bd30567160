// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Collects what the code under test writes to standard output and standard
// error, in memory, one run at a time. Sanitizer reports keep going to the
// real standard error, so a finding is never swallowed with the output.
#ifndef ZENTAK_TESTS_FUZZ_CAPTURE_H
#define ZENTAK_TESTS_FUZZ_CAPTURE_H

#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class Capture {
  public:
    Capture() {
        real_out_ = dup(STDOUT_FILENO);
        real_err_ = dup(STDERR_FILENO);
        out_ = memfd_create("fuzz-stdout", 0);
        err_ = memfd_create("fuzz-stderr", 0);
        if (real_out_ < 0 || real_err_ < 0 || out_ < 0 || err_ < 0) std::abort();
        __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<long>(real_err_)));
    }

    // From here on both streams go to memory, emptied first.
    void begin() {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd : {out_, err_})
            if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
        dup2(out_, STDOUT_FILENO);
        dup2(err_, STDERR_FILENO);
    }

    // The streams go back where they were; out and err get what was written.
    void end(std::string &out, std::string &err) {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(real_out_, STDOUT_FILENO);
        dup2(real_err_, STDERR_FILENO);
        out = contents(out_);
        err = contents(err_);
    }

  private:
    static std::string contents(int fd) {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fd, buffer, sizeof buffer, at);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        }
        return text;
    }

    int real_out_ = -1, real_err_ = -1, out_ = -1, err_ = -1;
};

#endif
