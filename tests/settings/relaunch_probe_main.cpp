// Starts the way both programs do, with a main that only says where it runs. The tests build
// it with a stand-in for pkexec, so that a relaunch can be watched without one.
#include <filesystem>

#include "console_text.h"
#include "elevated_start.h"
#include "platform_hooks.h"

int main() {
    velmora::install_platform_hooks();
    return velmora::run_elevated([] {
        velmora::print_line("main：" + std::filesystem::current_path().u8string());
        return 0;
    });
}
