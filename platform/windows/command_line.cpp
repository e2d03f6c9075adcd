#include "velmora/platform/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <string_view>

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
    // A relaunched copy's mark and working directory are the relaunch's, not the user's.
    int first = count >= 3 && std::wstring_view(wide[1]) == windows::relaunch_mark ? 3 : 1;
    for (int i = first; i < count; ++i) {
        arguments.push_back(windows::utf8_from_wide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace velmora::platform
