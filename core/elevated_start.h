// The start of either program: administrator rights first.
#pragma once

namespace velmora {}  // namespace velmora
