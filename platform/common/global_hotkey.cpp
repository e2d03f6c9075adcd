/*
 * GlobalHotkey holds a HotkeyService, taken from detail::system_hotkey_service() at construction,
 * and passes each register and unregister call straight to it.
 */
#include "velmora/platform/global_hotkey.h"

#include "hotkey_service.h"

namespace velmora::platform {

struct GlobalHotkey::Impl {
    std::unique_ptr<detail::HotkeyService> service;
};

GlobalHotkey::GlobalHotkey() : impl_(new Impl{detail::system_hotkey_service()}) {}

GlobalHotkey::~GlobalHotkey() = default;

HotkeyOutcome GlobalHotkey::register_chord(const HotkeyChord& chord, HotkeyCallback callback) {
    return impl_->service->register_chord(chord, std::move(callback));
}

HotkeyOutcome GlobalHotkey::unregister_chord(const HotkeyChord& chord) {
    return impl_->service->unregister_chord(chord);
}

}  // namespace velmora::platform
