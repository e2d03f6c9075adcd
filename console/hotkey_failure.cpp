/*
 * Prints the two lines that tell why a chord could not be registered: whether it conflicts, then
 * the reason.
 */
#include "hotkey_failure.h"

#include "velmora/core/text/console_text.h"

namespace velmora {

void print_registration_failure(const platform::HotkeyOutcome& registered) {
    print_line(registered.kind() == platform::HotkeyFailure::conflict ? "热键设置冲突"
                                                                      : "热键设置失败");
    print_line(registered.reason());
}

}  // namespace velmora
