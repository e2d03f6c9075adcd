#include <mutex>

#include "system_key_input.h"

namespace velmora::platform {
namespace {

std::mutex sink_mutex;
KeySink installed_sink;

}  // namespace

std::uint32_t send_input(std::uint32_t count, Input* inputs, int size) {
    KeySink sink;
    {
        std::lock_guard lock(sink_mutex);
        sink = installed_sink;
    }
    if (sink) {
        return sink(count, inputs, size);
    }
    return detail::system_send_input(count, inputs, size);
}

Outcome open_key_input() {
    {
        std::lock_guard lock(sink_mutex);
        if (installed_sink) {
            return {};
        }
    }
    return detail::system_open_key_input();
}

void set_key_sink(KeySink sink) {
    std::lock_guard lock(sink_mutex);
    installed_sink = std::move(sink);
}

}  // namespace velmora::platform
