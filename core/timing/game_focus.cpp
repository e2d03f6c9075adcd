#include "velmora/core/timing/game_focus.h"

#include <atomic>

namespace velmora {
namespace {

std::atomic<WindowFocus*> handed_focus{nullptr};

}  // namespace

void set_window_focus(WindowFocus* focus) {
    handed_focus.store(focus);
}

system_types::Result<std::unique_ptr<GameFocus>> watch_for_game(std::function<void()> on_move) {
    WindowFocus* focus = handed_focus.load();
    if (focus == nullptr) {
        return system_types::Failure{
            "没有交给核心的窗口焦点（set_window_focus），无法确认游戏窗口"};
    }
    return focus->watch_for_game(std::move(on_move));
}

}  // namespace velmora
