// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The library's text mapping call: UTF-8 into the codes of either ROM,
// written into the caller's buffer.
#include <cerrno>
#include <string_view>

#include "zentak/charrom.h"
#include "zentak/zentak.h"

extern "C" int zentak_map_text(const char *text, size_t length, int rom, uint8_t *codes,
                               size_t size, size_t *count, size_t *missing) {
    if ((rom != ZENTAK_ROM_A00 && rom != ZENTAK_ROM_A02) || count == nullptr ||
        (text == nullptr && length > 0) || (codes == nullptr && size > 0)) {
        errno = EINVAL;
        return -1;
    }
    const auto table = rom == ZENTAK_ROM_A02 ? zentak::rom::Rom::a02 : zentak::rom::Rom::a00;
    std::string_view rest(text == nullptr ? "" : text, length);
    size_t written = 0;
    size_t lacking = 0;
    while (!rest.empty()) {
        const auto code = zentak::rom::from_unicode(zentak::rom::next_code_point(rest), table);
        if (!code) ++lacking;
        if (written < size) codes[written] = code ? *code : uint8_t{'?'};
        ++written;
    }
    *count = written;
    if (missing != nullptr) *missing = lacking;
    if (written > size) {
        errno = ERANGE;
        return -1;
    }
    return 0;
}
