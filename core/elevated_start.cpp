/*
 * Runs the program body only with administrator rights. Without them, it asks the platform to
 * start the process again elevated and then ends with 0. A relaunched process that still lacks the
 * rights gives up with 1 instead of relaunching again.
 */
#include "elevated_start.h"

#include <exception>
#include <optional>
#include <string>

#include "console_text.h"
#include "velmora/platform/elevation.h"

namespace velmora {

bool is_admin() {
    return platform::process_is_elevated();
}

int run_elevated(const std::function<int()>& program_main) {
    if (!is_admin()) {
        if (platform::started_by_relaunch()) {
            print_error_line("已以管理员身份重新启动，但仍没有管理员权限");
            return 1;
        }
        // A failed or declined request ends this process the same way: silently.
        platform::relaunch_elevated();
        return 0;
    }
    // Any exception the body throws is printed and gives status 1.
    try {
        if (std::optional<std::string> failure = platform::enter_relaunch_directory()) {
            print_error_line(*failure);
            return 1;
        }
        return program_main();
    } catch (const std::exception& failure) {
        print_error_line(failure.what());
        return 1;
    }
}

}  // namespace velmora
