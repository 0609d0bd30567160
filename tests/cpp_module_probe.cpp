// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// One step of zentak::Module on the module at 0x3c, for tests under
// zentak_emu: prints the step's result, or the exception's errno and text
// with status 2.
//   cpp_module_probe version|averages|screen|closes|keys
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "zentak/zentak.hpp"

namespace {

// Each step joins the module itself, so a failed join leaves as an exception just as a failed call
// does, and main() turns both into output and a status.
int step(std::string_view name) {
    if (name == "version") {
        zentak::Module module(0x3c);
        std::printf("%s\n", module.version().c_str());
    } else if (name == "averages") {
        zentak::Module module(0x3c);
        for (const uint16_t value : module.averages()) std::printf("%u ", value);
        std::printf("\n");
    } else if (name == "screen") {
        zentak::Module module(0x3c);
        const zentak::Hold hold = module.hold();
        module.clear();
        // The view ends after "Hello", while the memory behind it goes on with " there", which
        // must not appear on the display.
        module.write(1, 1, std::string_view("Hello there").substr(0, 5));
        module.write(2, 3, "World");
        std::printf("written\n");
    } else if (name == "keys") {
        zentak::Module module(0x3c);
        module.take_keys([](uint8_t code) { std::printf("%u\n", code); });
    } else if (name == "closes") {
        // Declared outside the block because the module is gone when its number is checked.
        int handle;
        {
            zentak::Module module(0x3c);
            handle = module.handle();
            module.backlight(1);
        }
        // Must directly follow the block: a descriptor opened in between could get the same
        // number.
        const bool gone = fcntl(handle, F_GETFD) < 0 && errno == EBADF;
        std::printf("descriptor %s\n", gone ? "closed" : "still open");
    } else {
        std::fprintf(stderr, "usage: cpp_module_probe version|averages|screen|closes|keys\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return step(argc == 2 ? argv[1] : "");
    } catch (const std::system_error &e) {
        // system_error derives from std::exception, so its handler has to come first or its errno
        // would be lost.
        std::printf("errno %d: %s\n", e.code().value(), e.what());
        return 2;
    } catch (const std::exception &e) {
        std::printf("other exception: %s\n", e.what());
        return 3;
    }
}
