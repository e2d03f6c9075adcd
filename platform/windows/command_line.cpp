#include "velmora/platform/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "windows_text.h"

namespace velmora::platform {

// main's argv is in the ANSI code page, which cannot hold every file name.
std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(windows::utf8_from_wide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace velmora::platform
