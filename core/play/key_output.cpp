/*
 * Keeps one process-wide KeyOutput that the core's key input goes through. set_key_output swaps it
 * in atomically, and each of the three calls loads it afresh. With none set, sending stops the
 * program, opening gives a failure and waking does nothing.
 */
#include "velmora/core/play/key_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

std::atomic<KeyOutput*> handed_output{nullptr};

}  // namespace

KeyOutput* set_key_output(KeyOutput* output) {
    // Returns the output set before, which is null if none was ever set.
    return handed_output.exchange(output);
}

std::uint32_t send_input(std::uint32_t count, const system_types::Input* inputs, int size) {
    KeyOutput* output = handed_output.load();
    if (output == nullptr) {
        std::fputs("velmora：没有交给核心的按键输出（set_key_output），按键无处可发\n", stderr);
        std::abort();
    }
    return output->send(count, inputs, size);
}

system_types::Outcome open_key_input() {
    KeyOutput* output = handed_output.load();
    if (output == nullptr) {
        return system_types::Failure{"没有交给核心的按键输出（set_key_output）"};
    }
    return output->open();
}

void wake_key_input() {
    if (KeyOutput* output = handed_output.load()) {
        output->wake();
    }
}

}  // namespace velmora
