#include "velmora/core/system/system_hooks.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

struct InstalledHooks {
    SystemHooks hooks;
    bool installed = false;
};

// Made on first use, so that a program may install its hooks from a static initialiser.
InstalledHooks& installed_hooks() {
    static InstalledHooks installed;
    return installed;
}

}  // namespace

void install_system_hooks(SystemHooks hooks) {
    installed_hooks().hooks = std::move(hooks);
    installed_hooks().installed = true;
}

bool system_hooks_installed() {
    return installed_hooks().installed;
}

const SystemHooks& system_hooks() {
    if (!installed_hooks().installed) {
        std::fputs("velmora：系统接口未安装（install_system_hooks）\n", stderr);
        std::abort();
    }
    return installed_hooks().hooks;
}

}  // namespace velmora
