// One play of a MIDI file on the instrument, from opening it to its last message.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "end_request.h"

namespace velmora {

// What the player thread adds to a play: the run flag that a stop request clears, and the
// texts that tell the window that the play stopped.
struct ThreadForm {
    std::atomic<bool>& play_flag;
    std::function<void(const std::string&)> send_text;
};

// Plays the file at `path`: opens it, prints the split line, chooses the base octave, builds
// note_map, waits 1 s, then presses and releases keys as the messages fall due. `thread_form`
// is null in the console. An end request ends the play at once, with no further key event
// and no text. Throws when the file cannot be played (std::exception, what() in Chinese).
void play_sequence(const std::string& path, EndRequest& end, const ThreadForm* thread_form);

}  // namespace velmora
