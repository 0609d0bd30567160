// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The front-end layer's cell diff: which cells of a row a new content
// changes, as the LCDd driver and the bridge send them.
#include "frontend/cell_diff.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/cases.h"

namespace {

using frontend::CellSpan;

struct DiffCase : NamedCase {
    std::optional<std::string> shown;  // nothing: not known
    std::string wanted;
    std::vector<CellSpan> spans;
};

std::span<const uint8_t> cells(const std::string &text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

class CellDiff : public testing::TestWithParam<DiffCase> {};

TEST_P(CellDiff, FindsTheSpansThatDiffer) {
    const DiffCase &c = GetParam();
    const frontend::RowChanges changes = frontend::changed_cells(
        c.shown ? cells(*c.shown) : std::span<const uint8_t>(), cells(c.wanted));
    EXPECT_EQ(std::vector<CellSpan>(changes.begin(), changes.end()), c.spans);
}

const std::string clock = "12:00:09        ";

// The widest row with every other cell changed: the most spans a row has.
std::string every_other() {
    std::string s(40, 'a');
    for (size_t i = 0; i < s.size(); i += 2) s[i] = 'b';
    return s;
}

std::vector<CellSpan> every_other_spans() {
    std::vector<CellSpan> spans;
    for (int i = 0; i < 40; i += 2) spans.push_back({i, 1});
    return spans;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CellDiff,
    testing::Values(
        DiffCase{{"NotKnownIsWhole"}, std::nullopt, clock, {{0, 16}}},
        DiffCase{{"AnotherWidthIsWhole"}, "12:00", clock, {{0, 16}}},
        DiffCase{{"TheSameIsNothing"}, clock, clock, {}},
        DiffCase{{"NeighboursAreOneSpan"}, clock, "12:00:10        ", {{6, 2}}},
        // One unchanged cell between: two spans, not one over it.
        DiffCase{{"OneCellApartAreTwo"}, clock, "13:00:08        ", {{1, 1}, {7, 1}}},
        DiffCase{{"TheFirstAndTheLastCell"}, clock, "X2:00:09       x", {{0, 1}, {15, 1}}},
        DiffCase{{"EveryOtherCellFillsTheRoom"},
                 std::string(40, 'a'),
                 every_other(),
                 every_other_spans()},
        DiffCase{{"EmptyRowIsNothing"}, std::nullopt, "", {}},
        DiffCase{
            {"PastTheWidestRowIsLeft"}, std::string(50, 'a'), std::string(50, 'b'), {{0, 40}}}),
    ByName());

}  // namespace
