#include "display_scaling.h"

namespace velmora {

// Windows always has a display scale (100 % is 96 dpi), per monitor since Windows 8.1; the
// manifest makes the program aware of it and Qt follows a window to another monitor.
bool desktop_sets_a_scale() {
    return true;
}

}  // namespace velmora
