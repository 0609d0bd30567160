// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Locking, reading and atomically replacing the state file.
#include "emulator/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "emulator/state_format.h"
#include "emulator/write_all.h"

namespace emu {

namespace {

std::string reason(int error) { return std::strerror(error); }

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A folder where another user may put a file or a link in place of ours: one
// that anyone may write without the sticky bit, or one that another user
// (not root) owns and anyone may write, as the sticky-folder rules go.
bool unsafe_folder(const std::string &folder, std::string &why) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return false;  // open() says why
    if ((status.st_mode & S_IWOTH) == 0) return false;
    if ((status.st_mode & S_ISVTX) == 0) {
        why = "anyone may replace files in it";
        return true;
    }
    if (status.st_uid != geteuid() && status.st_uid != 0) {
        why = "anyone may write it and another user owns it";
        return true;
    }
    return false;
}

// Whether the path names the file open on fd (not another put in its place).
bool still_named(int fd, const std::string &path) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

StateFile::~StateFile() {
    if (lock_fd_ < 0) return;
    // Removed while still held, and only while the name is still this
    // lock's: a run that opened it meanwhile finds, once it has the lock,
    // that the name has gone and takes a new one (see open).
    if (still_named(lock_fd_, lock_path_)) unlink(lock_path_.c_str());
    close(lock_fd_);
}

bool StateFile::open(const std::string &path, const std::vector<Slot> &modules,
                     std::string &error) {
    // A link named on the command line is followed once, now: from here on
    // the file is the one it named then, opened and replaced without
    // following any link put in its place while the program runs.
    path_ = path;
    if (char *resolved = realpath(path.c_str(), nullptr)) {
        path_ = resolved;
        std::free(resolved);
    } else if (errno == ELOOP) {
        error = "cannot read the state file " + path + ": " + reason(errno);
        return false;
    }
    // A device or a fifo is refused before anything is made beside it: a lock
    // file in /dev is no one's to leave (and only root could).
    struct stat named {};
    if (stat(path_.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        error = "the state file " + path + " is not a regular file";
        return false;
    }
    std::string unsafe;
    if (unsafe_folder(folder_of(path_), unsafe)) {
        error = "the state file " + path + " is in " + folder_of(path_) + ", where " + unsafe +
                "; keep it in a folder of your own";
        return false;
    }
    lock_path_ = path_ + ".lock";
    const std::string &lock_path = lock_path_;
    // The lock file goes when its run ends. A run that opened it just before
    // that holds a file no longer named, so it takes the lock, then checks
    // that the name is still the file it holds, else starts again.
    for (int attempt = 0;; ++attempt) {
        lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (lock_fd_ < 0) {
            error =
                "cannot make the lock file " + lock_path + " for the state file: " + reason(errno);
            return false;
        }
        flock whole{};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fcntl(lock_fd_, F_OFD_SETLK, &whole) != 0) {
            const int why = errno;
            close(lock_fd_);
            lock_fd_ = -1;
            error = why == EAGAIN || why == EACCES
                        ? "the state file " + path +
                              " is in use by another zentak_emu; run one at a time on it"
                        : "cannot lock " + lock_path + ": " + reason(why);
            return false;
        }
        if (still_named(lock_fd_, lock_path)) break;
        close(lock_fd_);
        lock_fd_ = -1;
        if (attempt == 9) {
            error = "cannot lock " + lock_path + ": it was replaced each time it was taken";
            return false;
        }
    }

    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // a first run starts from a fresh module
        error = "cannot read the state file " + path + ": " +
                (errno == ELOOP ? std::string("it is a symbolic link that names no file")
                                : reason(errno));
        return false;
    }
    struct stat status {};
    std::string text;
    bool read_ok = fstat(fd, &status) == 0;
    read_ = {true, status.st_dev, status.st_ino};
    if (read_ok && !S_ISREG(status.st_mode)) {
        close(fd);
        error = "the state file " + path + " is not a regular file";
        return false;
    }
    char buffer[4096];
    while (read_ok && static_cast<long>(text.size()) <= max_size) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            read_ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    const int why = errno;
    close(fd);
    if (!read_ok) {
        error = "cannot read the state file " + path + ": " + reason(why);
        return false;
    }
    if (static_cast<long>(text.size()) > max_size) {
        error = "the state file " + path + " is larger than a state file can be (over " +
                std::to_string(max_size) + " bytes)";
        return false;
    }
    std::string not_ours;
    if (holds_several(text)) {
        const std::optional<std::vector<PlacedState>> states = parse_states(text, not_ours);
        if (!states) {
            error = "the state file " + path + " is not one that zentak_emu wrote: " + not_ours;
            return false;
        }
        for (const PlacedState &placed : *states) {
            bool served = false;
            for (const Slot &slot : modules)
                if (slot.bus == placed.bus && slot.address == placed.address) {
                    slot.module->restore(placed.state);
                    served = true;
                }
            if (!served) others_.push_back(placed);
        }
        return true;
    }
    const std::optional<Module::State> state = parse_state(text, not_ours);
    if (!state) {
        error = "the state file " + path + " is not one that zentak_emu wrote: " + not_ours;
        return false;
    }
    if (!modules.empty()) modules.front().module->restore(*state);
    return true;
}

bool StateFile::save(const std::vector<PlacedState> &states, std::string &error) const {
    const std::string &target = path_;
    const std::string folder = folder_of(target);
    // What is replaced must be what was read (or still nothing): never a
    // file or link that someone put there since.
    struct stat now {};
    const bool exists = lstat(target.c_str(), &now) == 0;
    if (exists != read_.existed ||
        (exists &&
         (!S_ISREG(now.st_mode) || now.st_dev != read_.device || now.st_ino != read_.inode))) {
        error = "cannot write the state file " + target +
                ": it was replaced while the program ran; it is left as it is";
        return false;
    }
    std::string temporary = folder + "/.zentak-state-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write the state file " + path_ + ": cannot make a file in " + folder +
                ": " + reason(errno);
        return false;
    }
    // The new file gets the old one's permissions, or those of a new file.
    mode_t mode = 0;
    if (exists) {
        mode = now.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string text;
    if (states.size() == 1 && others_.empty()) {
        text = format_state(states.front().state);
    } else {
        std::vector<PlacedState> all = states;
        all.insert(all.end(), others_.begin(), others_.end());
        text = format_states(all);
    }
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, text) && fsync(fd) == 0;
    int why = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        error = "cannot write the state file " + path_ + ": " + reason(why) +
                "; it keeps the state it had";
        return false;
    }
    // The rename itself lasts once the folder is on disk.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace emu
