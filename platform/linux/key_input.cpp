// Placeholder until the XTEST layer lands: no display support yet.
#include "../common/system_key_input.h"

namespace velmora::platform {

namespace detail {
std::uint32_t system_send_input(std::uint32_t, Input*, int) {
    return 0;
}
std::optional<std::string> system_open_key_input() {
    return std::string("尚不支持向 X11 发送按键");
}

}  // namespace detail

void release_keys_at_system() {}

}  // namespace velmora::platform
