// What the console says when a chord cannot be registered.
#pragma once

#include "velmora/platform/global_hotkey.h"

namespace velmora {

// Prints "热键设置冲突" (the chord is another program's) or "热键设置失败", then the reason,
// which names the chord.
void print_registration_failure(const platform::HotkeyOutcome& registered);

}  // namespace velmora
