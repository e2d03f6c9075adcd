/*
 * Two focused windows count as one program when neither window is 0 and they share the window, a
 * nonzero process or a nonzero client.
 */
#include "velmora/platform/focus.h"

namespace velmora::platform {

bool same_program(const FocusedWindow& a, const FocusedWindow& b) {
    if (a.window == 0 || b.window == 0) {
        return false;
    }
    return a.window == b.window || (a.process != 0 && a.process == b.process) ||
           (a.client != 0 && a.client == b.client);
}

}  // namespace velmora::platform
