// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The state file on disk: read before a run, written back after it, so that
// the module keeps its state from one run to the next as a powered one does.
//
// A run holds FILE.lock (an advisory lock, kept beside the state file) from
// before the read until after the write, so two runs on one state file never
// lose each other's changes: the second is refused while the first runs.
// The lock file is removed as its run ends (under the lock, and only while
// its name is still that lock's), so that none is left beside the state.
// The new state goes to a temporary file in the same folder, synced, then
// renamed over the old one, so a full disk or a crash leaves the old state
// whole. No link is followed but one named on the command line (resolved at
// the start), and a file replaced while the program runs is left alone; a
// folder where other users may swap files is refused.
#ifndef ZENTAK_EMULATOR_STATE_FILE_H
#define ZENTAK_EMULATOR_STATE_FILE_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "emulator/module.h"
#include "emulator/state_format.h"

namespace emu {

class StateFile {
  public:
    // Far more than a state file holds (under a kilobyte).
    static constexpr long max_size = 64 * 1024;

    StateFile() = default;
    ~StateFile();  // lets go of the lock
    StateFile(const StateFile &) = delete;
    StateFile &operator=(const StateFile &) = delete;

    // A module the run serves, where it is.
    struct Slot {
        int bus;
        uint8_t address;
        Module *module;
    };

    // Takes the lock and reads the file into the modules: a file of one
    // module into the first, a file of several into each the module at its
    // bus and address (the others' are kept, to be written back as they
    // were). A missing file leaves the modules fresh; anything else that
    // cannot be read, is not a regular file, is too large or is not one
    // zentak_emu wrote is an error (false, with the reason in error).
    bool open(const std::string &path, const std::vector<Slot> &modules, std::string &error);

    // Writes the states of the run's modules (in the order of open's) in
    // place of the old, atomically: one module as the file of one, unless
    // the file held others too.
    bool save(const std::vector<PlacedState> &states, std::string &error) const;

  private:
    std::string path_;  // with any link on the command line followed
    std::string lock_path_;
    std::vector<PlacedState> others_;  // modules of the file that the run does not serve
    int lock_fd_ = -1;
    struct Read {
        bool existed = false;
        dev_t device = 0;
        ino_t inode = 0;
    } read_;
};

}  // namespace emu

#endif
