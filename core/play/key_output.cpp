#include "velmora/core/play/key_output.h"

#include <mutex>

#include "velmora/core/system/system_hooks.h"

namespace velmora {
namespace {

std::mutex sink_mutex;
platform::KeySink installed_sink;

}  // namespace

std::uint32_t send_input(std::uint32_t count, const platform::Input* inputs, int size) {
    platform::KeySink sink;
    {
        std::lock_guard lock(sink_mutex);
        sink = installed_sink;
    }
    if (sink) {
        return sink(count, inputs, size);
    }
    return system_hooks().send_input(count, inputs, size);
}

platform::Outcome open_key_input() {
    {
        std::lock_guard lock(sink_mutex);
        if (installed_sink) {
            return {};
        }
    }
    return system_hooks().open_key_input();
}

void set_key_sink(platform::KeySink sink) {
    std::lock_guard lock(sink_mutex);
    installed_sink = std::move(sink);
}

}  // namespace velmora
