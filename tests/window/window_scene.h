// What most window tests start from: a working folder of its own, the standard output caught,
// the key events recorded, warning boxes closed as they come, and the window edition's window.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "play_window.h"
#include "recording_key_sink.h"
#include "window_test_support.h"

namespace velmora::testing {

struct WindowScene {
    WorkingFolder folder;
    StdoutCapture output;
    RecordingKeySink keys;
    std::unique_ptr<WarningBoxCloser> closer;
    std::unique_ptr<playWindow> window;

    // configure.json: the six first-run settings as the window tests play them (keys on C4 to
    // B6, octaves moved, black keys on both neighbours but in the lowest octave), then `more`
    // (JSON members such as R"("show_progress": 1)", or nothing).
    void write_settings(const std::string& more = "");

    // midi/<name> (UTF-8) holding `bytes`.
    void write_midi(const std::string& name, const std::string& bytes);

    // Opens the window, its warning boxes closed (after `on_box`, if set, has seen each); gives
    // it once it is shown.
    playWindow& open_window(std::function<void(const SeenBox&)> on_box = {});

    // The key events once there are `count`, or after `timeout`, with the window's events
    // handled meanwhile.
    std::vector<KeyEvent> wait_for_keys(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // The key events once there are `count` and the player has ended; read them before the
    // expected keys, which note_map gives once the play has built it.
    std::vector<KeyEvent> keys_of_play(std::size_t count);
};

}  // namespace velmora::testing
