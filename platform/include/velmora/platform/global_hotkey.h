// A key chord that reaches this process whichever window has the focus.
#pragma once

namespace velmora::platform {}  // namespace velmora::platform
