// The system's MIDI inputs (a keyboard plugged in, another program's output port): their
// names, and one opened input whose messages reach a handler the moment they arrive.
//
// Linux: RtMidi over the ALSA sequencer and JACK, every API that RtMidi was built with, ALSA's
// ports first. Windows: RtMidi over WinMM.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmora/system_types/outcome.h"

namespace velmora::platform {

// Arrival stamps come from this clock: the one that the rest of the program times itself by.
using MidiInputClock = std::chrono::steady_clock;

// One whole message as it arrived (status byte first; running status already resolved), and
// its arrival at this process.
struct MidiInputMessage {
    const std::uint8_t* bytes;
    std::size_t size;
    MidiInputClock::time_point arrived;
};

// Called on the input's own thread, once per message, in arrival order.
using MidiMessageHandler = std::function<void(const MidiInputMessage& message)>;
// Called once, on a thread of the facility, when the opened input has gone away.
using MidiLossHandler = std::function<void()>;

// The names of the inputs that the system offers now, numbered by their position. Fails only
// when the system's MIDI service itself could not be asked; a system without inputs gives an
// empty list.
system_types::Result<std::vector<std::string>> midi_input_names();

// An opened input. Closing it (destroying it) stops both handlers: once the destructor has
// returned, neither is called again.
class MidiInput {
public:
    // Opens input `number` of midi_input_names(). From then on every message goes to
    // `on_message`, and `on_loss` is called within a second of the input going away (the
    // keyboard unplugged, the sending program ended). Fails with the reason when there is no
    // such input or the system refused it.
    static system_types::Result<std::unique_ptr<MidiInput>> open(std::size_t number,
                                                                 MidiMessageHandler on_message,
                                                                 MidiLossHandler on_loss);

    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // The input's name as midi_input_names() gave it.
    const std::string& name() const;

    struct Impl;

private:
    explicit MidiInput(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// What a platform's MIDI service provides, and what a test puts in its place.
class MidiInputConnection {
public:
    virtual ~MidiInputConnection() = default;
    // True while the system still offers the input that was opened. Asked from one thread.
    virtual bool present() = 0;
};

class MidiInputSystem {
public:
    virtual ~MidiInputSystem() = default;
    virtual system_types::Result<std::vector<std::string>> names() = 0;
    // Opens input `number` of names(); messages go to `on_message` until the connection is
    // destroyed, and not after its destructor has returned.
    virtual system_types::Result<std::unique_ptr<MidiInputConnection>> open(
        std::size_t number, MidiMessageHandler on_message) = 0;
};

// Routes midi_input_names() and MidiInput::open to `system`; null restores the system's own
// MIDI service. Set it only while no input is open.
void set_midi_input_system(std::shared_ptr<MidiInputSystem> system);

}  // namespace velmora::platform
