#include "elevated_start.h"

#include <exception>
#include <string>

#include "velmora/core/text/console_text.h"
#include "velmora/platform/console_io.h"
#include "velmora/platform/elevation.h"

namespace velmora {
namespace {

// The program stops before it could start: says why, where the user can read it.
int stop_at_start(const std::string& reason) {
    print_error_line(reason);
    platform::hold_own_console_before_exit();
    return 1;
}

}  // namespace

bool is_admin() {
    return platform::process_is_elevated();
}

int run_elevated(const std::function<int()>& program_main,
                 const std::vector<std::string>& arguments) {
    if (!is_admin()) {
        if (platform::started_by_relaunch()) {
            return stop_at_start("已以管理员身份重新启动，但仍没有管理员权限");
        }
        // Its result is dropped on purpose: a failed or declined request ends this process
        // the same way, silently.
        static_cast<void>(platform::relaunch_elevated(arguments));
        return 0;
    }
    try {
        if (system_types::Outcome entered = platform::enter_relaunch_directory(); !entered.ok()) {
            return stop_at_start(entered.reason());
        }
        return program_main();
    } catch (const std::exception& failure) {
        return stop_at_start(failure.what());
    }
}

}  // namespace velmora
