// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Preloaded ahead of umockdev into the served program: umockdev's open()
// holds every signal blocked for the length of the call, so a program
// waiting to open a FIFO (or a slow file) could not be stopped by Ctrl-C.
// Opens of paths umockdev never serves (anything outside /dev, /sys, /proc
// and /run/udev) go to the C library directly; the rest go on to umockdev.
// umockdev notes every open of its paths in a table of about 50, a failed
// one too (as descriptor -1), and aborts the program once the table is full:
// a daemon that tries a missing device every few seconds (the bridge waiting
// for keyd's input device) died within minutes. Its close(-1) takes such a
// note out again, so a failed open is followed by one.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

// The C library's own definition, or else the next one (umockdev's).
static void *c_library(const char *name) {
    static void *libc;
    if (libc == NULL) libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void *own = libc != NULL ? dlsym(libc, name) : NULL;
    return own != NULL ? own : dlsym(RTLD_NEXT, name);
}

// As umockdev decides it: a relative path by where it leads.
static int served_by_umockdev(const char *path) {
    static const char *const roots[] = {"/dev", "/sys", "/proc", "/run/udev"};
    if (path == NULL) return 1;
    char absolute[PATH_MAX];
    if (path[0] != '/') {
        char *(*resolve)(const char *, char *) = c_library("realpath");
        const int error = errno;
        if (resolve(path, absolute) != NULL) path = absolute;
        errno = error;
    }
    for (size_t i = 0; i < sizeof roots / sizeof *roots; ++i) {
        const size_t n = strlen(roots[i]);
        if (strncmp(path, roots[i], n) == 0 && (path[n] == '/' || path[n] == '\0')) return 1;
    }
    return 0;
}

static void *choose(const char *path, const char *name) {
    return served_by_umockdev(path) ? dlsym(RTLD_NEXT, name) : c_library(name);
}

// After an open that failed, umockdev's note of it taken out (see above),
// the open's errno kept.
static void forget_failed(int failed) {
    if (!failed) return;
    const int error = errno;
    int (*next_close)(int) = dlsym(RTLD_NEXT, "close");
    if (next_close != NULL) next_close(-1);
    errno = error;
}

// The mode argument is there only with O_CREAT or O_TMPFILE.
static int takes_mode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

#define OPEN_LIKE(name)                                            \
    int name(const char *path, int flags, ...) {                   \
        mode_t mode = 0;                                           \
        if (takes_mode(flags)) {                                   \
            va_list ap;                                            \
            va_start(ap, flags);                                   \
            mode = va_arg(ap, mode_t);                             \
            va_end(ap);                                            \
        }                                                          \
        int (*next)(const char *, int, ...) = choose(path, #name); \
        const int fd = next(path, flags, mode);                    \
        forget_failed(fd < 0);                                     \
        return fd;                                                 \
    }
#define OPENAT_LIKE(name)                                                                      \
    int name(int dir, const char *path, int flags, ...) {                                      \
        mode_t mode = 0;                                                                       \
        if (takes_mode(flags)) {                                                               \
            va_list ap;                                                                        \
            va_start(ap, flags);                                                               \
            mode = va_arg(ap, mode_t);                                                         \
            va_end(ap);                                                                        \
        }                                                                                      \
        int (*next)(int, const char *, int, ...) =                                             \
            dir == AT_FDCWD || path[0] == '/' ? choose(path, #name) : dlsym(RTLD_NEXT, #name); \
        const int fd = next(dir, path, flags, mode);                                           \
        forget_failed(fd < 0);                                                                 \
        return fd;                                                                             \
    }

// The analyzer takes the va_list in these as never started, which it is.
OPEN_LIKE(open)        // NOLINT(clang-analyzer-valist.Uninitialized)
OPEN_LIKE(open64)      // NOLINT(clang-analyzer-valist.Uninitialized)
OPENAT_LIKE(openat)    // NOLINT(clang-analyzer-valist.Uninitialized)
OPENAT_LIKE(openat64)  // NOLINT(clang-analyzer-valist.Uninitialized)

// What a fortified program calls where its flags are not known at build time.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's name
int __open_2(const char *path, int flags) {
    int (*next)(const char *, int) = choose(path, "__open_2");
    const int fd = next(path, flags);
    forget_failed(fd < 0);
    return fd;
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's name
int __open64_2(const char *path, int flags) {
    int (*next)(const char *, int) = choose(path, "__open64_2");
    const int fd = next(path, flags);
    forget_failed(fd < 0);
    return fd;
}

FILE *fopen(const char *path, const char *mode) {
    FILE *(*next)(const char *, const char *) = choose(path, "fopen");
    FILE *file = next(path, mode);
    forget_failed(file == NULL);
    return file;
}

FILE *fopen64(const char *path, const char *mode) {
    FILE *(*next)(const char *, const char *) = choose(path, "fopen64");
    FILE *file = next(path, mode);
    forget_failed(file == NULL);
    return file;
}
