// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The interruption record: a few bytes per module, in a small file per bus
// device under /run/lock that every process using the module reads and
// writes, saying which settings exchange or pause a unit is in and how far it
// got. A program that is killed in the middle (SIGKILL, a crash) cannot finish
// its unit; the next one that takes the module reads the record and finishes
// it. It also counts the display writes and the settings writes of every
// program, so that one that keeps a picture of the module learns that another
// changed it. Read and written only under the lock between processes.
#ifndef ZENTAK_RECORD_H
#define ZENTAK_RECORD_H

#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>

namespace zentak_record {

struct Record;

// The record of the module at address behind the bus device (the
// connection's fstat), its file kept open; nullptr where none can be kept (no
// /run/lock that this user may write, or a file there not to be trusted).
Record *open(const struct stat &device, uint8_t address);
// With the address it was opened for. Both under the sharing lock's table
// mutex (they share one fixed table).
void close(Record *record, uint8_t address);

// Called with the lock between processes just taken: finishes what a
// program stopped in its unit left half done on handle, and says so on
// standard error.
void recover(Record *record, int handle);

// A settings exchange as one-byte writes, in order: what recovery sends the
// rest of. An exchange inside another's (EEWrite in trigger) is part of the
// outer one. One broken off by a failed write is left for the next holder
// to end: the display's empty instruction, and nothing of it again.
class Exchange {
  public:
    Exchange(Record *record, bool writes, std::initializer_list<uint8_t> bytes);
    ~Exchange();
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

  private:
    bool owner_ = false;
};
// Around each one-byte write of the exchange in progress in this thread:
// step_done() when it returned, step_failed() when it failed.
void step_begins();
void step_done();
void step_failed();
// After a failed write the rest of the exchange is not sent: the module may
// not have taken that byte, and would take the next as what it waits for (an
// address taken as a command: 20 is EEreset).
bool broken_off();

// A pause of the module's: a program stopped in it leaves its end, so that
// the next one does not send before the module is ready. Made before the
// transaction that needs it, whose end cannot be stored in the same moment:
// a program stopped until started() leaves the whole pause, which the next
// holder waits from its taking the lock (after that transaction ended).
class Pause {
  public:
    Pause(Record *record, long long nanoseconds);
    ~Pause();
    // Right after the transaction: the pause ends its length from now.
    void started() const;
    Pause(const Pause &) = delete;
    Pause &operator=(const Pause &) = delete;

  private:
    Record *record_;
    long long nanoseconds_;
};

enum Writes : unsigned { display_writes = 0, settings_writes = 1 };
// Before a write of the kind: bumps its count, once a hold (the hold's
// recover() starts it over). Nothing for a nullptr record.
void wrote(Record *record, Writes what);
// The two counts; false where the record cannot be read (cut short, or
// rewritten by someone else until the next recover()).
bool counts(Record *record, uint32_t &display, uint32_t &settings);

}  // namespace zentak_record

#endif
