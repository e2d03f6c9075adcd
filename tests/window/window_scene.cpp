/*
 * Builds a scene for window tests: settings and MIDI files go into the scene's folder, then
 * open_window shows a playWindow with a warning box closer, and the waits read the logged key
 * events. Files must be written before open_window, because the window looks for midi/ when it is
 * built.
 */
#include "window_scene.h"

#include <QtTest>
#include <filesystem>
#include <utility>

namespace velmora::testing {

void WindowScene::write_settings(const std::string& more) {
    // The optional members follow a comma; an empty `more` adds nothing, which keeps the JSON
    // valid.
    write_file(folder.path() / "configure.json",
               R"({"lowest_pitch_name": 4, "below_limit": 2, "above_limit": 2, )"
               R"("black_key_1": 0, "black_key_2": 3, "black_key_3": 3)" +
                   (more.empty() ? "" : ", " + more) + "}");
}

void WindowScene::write_midi(const std::string& name, const std::string& bytes) {
    // midi/ exists only once a file is written, so a scene without write_midi has none.
    std::filesystem::create_directories(folder.midi());
    write_file(folder.midi() / std::filesystem::u8path(name), bytes);
}

playWindow& WindowScene::open_window(std::function<void(const SeenBox&)> on_box) {
    // The closer comes before the window so that boxes raised while the window is being built are
    // caught.
    closer = std::make_unique<WarningBoxCloser>(output, std::move(on_box));
    window = std::make_unique<playWindow>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        qWarning("the window was not exposed on the display");
    }
    return *window;
}

std::vector<KeyEvent> WindowScene::wait_for_keys(std::size_t count,
                                                 std::chrono::milliseconds timeout) {
    (void)QTest::qWaitFor([&] { return keys.events().size() >= count; },
                          static_cast<int>(timeout.count()));
    // May hold fewer than `count` events when the timeout passed first.
    return keys.events();
}

std::vector<KeyEvent> WindowScene::keys_of_play(std::size_t count) {
    wait_for_keys(count);
    (void)QTest::qWaitFor([&] { return window->playThread.isFinished(); }, 20000);
    return keys.events();
}

}  // namespace velmora::testing
