// Where the core's key events go: the key output that the program's main or a test hands in.
#pragma once

#include <cstdint>

#include "velmora/system_types/input_record.h"
#include "velmora/system_types/outcome.h"

namespace velmora {

// A way into the system's input stream, or a stand-in for it (a test's recorder, a key sheet).
class KeyOutput {
public:
    virtual ~KeyOutput() = default;
    // Connects to the input stream ahead of the first event; fails with what is missing.
    virtual system_types::Outcome open() = 0;
    // Takes `count` records of `size` bytes each, shaped like Win32 SendInput; gives the
    // number of records taken.
    virtual std::uint32_t send(std::uint32_t count, const system_types::Input* inputs,
                               int size) = 0;
    // Readies the input stream for an event due shortly: an X server idle for some seconds
    // stamps its next event late, and a round trip wakes it. Most outputs need nothing.
    virtual void wake() {}
};

// Hands `output` to the core: every key event goes there until another is handed in. Null
// takes it back. Gives the output handed in before. Hand it in only while no play runs.
KeyOutput* set_key_output(KeyOutput* output);

// Sends `count` records of `size` bytes each to the key output handed in; gives the number of
// records taken. Ends the process with a message when none has been handed in.
std::uint32_t send_input(std::uint32_t count, const system_types::Input* inputs, int size);

// Connects the key output handed in ahead of the first event; fails with what is missing, and
// when no key output has been handed in.
system_types::Outcome open_key_input();

// Readies the key output handed in for an event due shortly (KeyOutput::wake); nothing without
// one.
void wake_key_input();

}  // namespace velmora
