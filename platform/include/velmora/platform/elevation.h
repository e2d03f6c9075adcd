// Administrator rights, and the relaunch that asks the system for them.
#pragma once

namespace velmora::platform {}  // namespace velmora::platform
