// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// A look at the program's file: its mode bits and its ELF program headers.
#include "emulator/unserved.h"

#include <link.h>  // ElfW: the ELF types of this machine
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace emu {

namespace {

std::string on_path(const std::string &program) {
    if (program.find('/') != std::string::npos) return program;
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        struct stat status {};
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return candidate;
    }
    return "";
}

// An ELF file of this machine's class without a program interpreter.
bool statically_linked(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    ElfW(Ehdr) header{};
    if (!in.read(reinterpret_cast<char *>(&header), sizeof header)) return false;
    if (std::string(reinterpret_cast<char *>(header.e_ident), SELFMAG) != ELFMAG ||
        header.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_phentsize != sizeof(ElfW(Phdr)))
        return false;
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        if (!in.read(reinterpret_cast<char *>(&segment), sizeof segment)) return false;
        if (segment.p_type == PT_INTERP) return false;
    }
    return true;
}

}  // namespace

std::string unserved_because(const std::string &program) {
    const std::string file = on_path(program);
    struct stat status {};
    if (file.empty() || stat(file.c_str(), &status) != 0) return "";
    // It runs in secure mode, which drops LD_PRELOAD, only when it changes who it runs as.
    if ((status.st_mode & S_ISUID && status.st_uid != getuid()) ||
        (status.st_mode & S_ISGID && status.st_gid != getgid()))
        return file + " is setuid or setgid";
    if (statically_linked(file)) return file + " is statically linked";
    return "";
}

}  // namespace emu
