// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Files and folders of the running test's own in TEST_TMPDIR: ctest runs
// tests side by side, so two never share a path.
#ifndef ZENTAK_TESTS_TEST_FILE_H
#define ZENTAK_TESTS_TEST_FILE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

// "Suite.Name" of the running test, fit for a file name.
inline std::string test_name() {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : name)
        if (c == '/') c = '_';
    return name;
}

// The path for what (such as "report" or "keys.map"), with no file left at
// it from an earlier run.
inline std::string test_file(const std::string &what) {
    const std::string path = std::string(TEST_TMPDIR) + "/" + what + "-" + test_name();
    std::remove(path.c_str());
    return path;
}

// A folder of the test's own, made empty.
inline std::string test_folder() {
    const std::string folder = std::string(TEST_TMPDIR) + "/" + test_name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

#endif
