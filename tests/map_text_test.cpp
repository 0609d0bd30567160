// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The library's text mapping call and its C++ wrapper: either ROM's codes
// into the caller's buffer, the count of what the ROM lacks, and its errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "zentak/zentak.h"
#include "zentak/zentak.hpp"

namespace {

// What one call left behind. codes holds only what was stored in the buffer, so it is shorter than
// count when the buffer was too small.
struct Mapped {
    int result;
    int error;
    std::string codes;
    size_t count;
    size_t missing;
};

Mapped map(const std::string &text, int rom, size_t size) {
    // The extra byte also means that a size of 0 still passes a real pointer.
    std::vector<uint8_t> codes(size + 1, 0xAA);  // one beyond, to see nothing is written past size
    Mapped out{};
    errno = 0;
    out.result = zentak_map_text(text.data(), text.size(), rom, codes.data(), size, &out.count,
                                 &out.missing);
    out.error = errno;
    EXPECT_EQ(codes[size], 0xAA) << "written past the buffer";
    // count may exceed size: for 6 codes and a size of 4, the minimum keeps the copy to 4 and off
    // the guard byte.
    out.codes.assign(codes.begin(), codes.begin() + static_cast<long>(std::min(size, out.count)));
    return out;
}

TEST(MapText, GivesEachRomsCodesAndCountsWhatItLacks) {
    // Eight characters, one code each: A00 has ü, ß and the half-width ｶ, and only € becomes a
    // question mark.
    const Mapped a00 = map("Grüße ｶ€", ZENTAK_ROM_A00, 16);
    EXPECT_EQ(a00.result, 0);
    // The literal is split because the e would otherwise be read as another hex digit of \xE2.
    EXPECT_EQ(a00.codes,
              "Gr\xF5\xE2"
              "e \xB6?");
    EXPECT_EQ(a00.missing, 1u);
    // A02 lacks ｶ as well as €, so two are missing, yet count stays 8 because replacements are
    // counted too.
    const Mapped a02 = map("Grüße ｶ€", ZENTAK_ROM_A02, 16);
    EXPECT_EQ(a02.result, 0);
    EXPECT_EQ(a02.codes,
              "Gr\xFC\xDF"
              "e ??");
    EXPECT_EQ(a02.count, 8u);
    EXPECT_EQ(a02.missing, 2u);
}

TEST(MapText, TooSmallABufferTakesWhatFitsAndSaysHowManyThereAre) {
    // Straße is 7 bytes in UTF-8 but 6 codes: count is in codes, and is the full need even though
    // 4 fit.
    const Mapped m = map("Straße", ZENTAK_ROM_A02, 4);
    EXPECT_EQ(m.result, -1);
    EXPECT_EQ(m.error, ERANGE);
    EXPECT_EQ(m.count, 6u);
    EXPECT_EQ(m.codes, "Stra");
    const Mapped counting = map("Straße", ZENTAK_ROM_A02, 0);
    EXPECT_EQ(counting.error, ERANGE);
    EXPECT_EQ(counting.count, 6u);
    // An empty text needs no room, so a size of 0 is no ERANGE here.
    EXPECT_EQ(map("", ZENTAK_ROM_A00, 0).result, 0);
}

TEST(MapText, RefusesWhatItCannotUse) {
    uint8_t codes[4];
    size_t count = 99;
    size_t missing = 0;
    const auto refused = [](int result) { return result == -1 && errno == EINVAL; };
    // Each of these calls spoils one argument and keeps the others usable, so that a refusal
    // points to that argument.
    EXPECT_TRUE(refused(zentak_map_text("a", 1, 2, codes, 4, &count, &missing)));
    EXPECT_TRUE(refused(zentak_map_text("a", 1, -1, codes, 4, &count, &missing)));
    EXPECT_TRUE(refused(zentak_map_text("a", 1, ZENTAK_ROM_A00, codes, 4, nullptr, &missing)));
    EXPECT_TRUE(refused(zentak_map_text(nullptr, 1, ZENTAK_ROM_A00, codes, 4, &count, &missing)));
    EXPECT_TRUE(refused(zentak_map_text("a", 1, ZENTAK_ROM_A00, nullptr, 4, &count, &missing)));
    EXPECT_EQ(count, 99u) << "nothing is changed on refusal";
    // No text and no buffer is an empty text; missing may be left out.
    EXPECT_EQ(zentak_map_text(nullptr, 0, ZENTAK_ROM_A02, nullptr, 0, &count, nullptr), 0);
    // The 99 kept through the refusals is now replaced: success stores the count even when it is
    // 0.
    EXPECT_EQ(count, 0u);
}

TEST(MapText, CppWrapper) {
    const zentak::MappedText text = zentak::map_text("Ж 5µs", ZENTAK_ROM_A02);
    EXPECT_EQ(std::string(text.codes.begin(), text.codes.end()), "\x82 5\xB5s");
    EXPECT_EQ(text.missing, 0u);
    EXPECT_EQ(zentak::map_text("Ж").missing, 1u) << "A00 is the default";
    // The wrapper reports an unknown ROM by throwing, where the C call returns -1 with EINVAL.
    EXPECT_THROW(zentak::map_text("x", 7), std::invalid_argument);
}

}  // namespace
