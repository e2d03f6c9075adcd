// For programs whose main is not their own (the tests' GoogleTest main, the fuzzers'): the
// platform hooks go in as the program is loaded, before main runs.
#include "platform_hooks.h"

namespace {

[[maybe_unused]] const bool platform_hooks_installed = [] {
    velmora::install_platform_hooks();
    return true;
}();

}  // namespace
