// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// Tables of cases, written one way in every test: a case is a struct that
// derives from NamedCase, so each row starts with its name; a table is the
// rows of a parameterised suite, each run as a test of that name.
//
//   struct CountCase : NamedCase {
//       std::string text;
//       int cycles;
//   };
//   class CountArgument : public testing::TestWithParam<CountCase> {};
//   TEST_P(CountArgument, RunsThatMany) { const CountCase &c = GetParam(); ... }
//   INSTANTIATE_TEST_SUITE_P(Texts, CountArgument,
//                            testing::Values(CountCase{"Zero", "0", 0},
//                                            CountCase{"TextAfterDigits", "3abc", 3}),
//                            ByName());
#ifndef ZENTAK_TESTS_CASES_H
#define ZENTAK_TESTS_CASES_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct NamedCase {
    // Not explicit: the name text opens each row of a table.
    // cppcheck-suppress noExplicitConstructor
    NamedCase(const char *text) : name(text) {}

    std::string name;  // a test name: letters and digits

    // What GoogleTest and CTest show for the case.
    friend std::ostream &operator<<(std::ostream &os, const NamedCase &c) { return os << c.name; }
};

// Names each test of a table after its case.
struct ByName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const {
        return info.param.name;
    }
};

#endif
