// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// glibc lets a program replace malloc; these replacements count and then hand
// the work to glibc's own allocator.
#include "bench/alloc_count.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);
}

namespace {
thread_local long count = 0;
}

long bench::allocations() { return count; }

extern "C" {

void *malloc(size_t size) noexcept {
    ++count;
    return __libc_malloc(size);
}

void *calloc(size_t n, size_t size) noexcept {
    ++count;
    return __libc_calloc(n, size);
}

void *realloc(void *p, size_t size) noexcept {
    ++count;
    return __libc_realloc(p, size);
}

void *aligned_alloc(size_t alignment, size_t size) noexcept {
    ++count;
    return __libc_memalign(alignment, size);
}

void *memalign(size_t alignment, size_t size) noexcept {
    ++count;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) noexcept {
    ++count;
    void *p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

void free(void *p) noexcept { __libc_free(p); }

}  // extern "C"
