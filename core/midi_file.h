// Standard MIDI File reader: tracks as stored, and the play order of all tracks merged by time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class MessageType : std::uint8_t {
    note_off,
    note_on,
    polytouch,
    control_change,
    program_change,
    aftertouch,
    pitchwheel,
    sysex,
    meta,
};

// The message's type name as the callers compare it: "note_on", "note_off", ...
std::string_view type_name(MessageType type);

struct MidiMessage {
    std::uint32_t tick = 0;  // absolute time within its track, in ticks
    MessageType type = MessageType::meta;
    std::uint8_t channel = 0;  // 0..15 for channel messages
    std::uint8_t data1 = 0;    // note number, controller, program...; the meta type for meta
    std::uint8_t data2 = 0;    // velocity, controller value...
    std::uint32_t value = 0;   // tempo in µs per quarter for a tempo meta event, else 0

    int note() const { return data1; }
    int velocity() const { return data2; }
};

using MidiTrack = std::vector<MidiMessage>;

// One message of the play order, with its due time in seconds from the start of the pass.
struct ScheduledMessage {
    double seconds;
    std::uint32_t track;
    std::uint32_t index;  // position within tracks()[track]
};

// A file that cannot be read or is not a well-formed Standard MIDI File; what() says what is
// wrong and where (byte offset, track).
class MidiFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MidiFile {
public:
    // Reads the whole file at `path` and parses it; throws MidiFileError.
    static MidiFile open(const std::filesystem::path& path);
    // Parses a file held in memory; throws MidiFileError.
    static MidiFile parse(const std::uint8_t* data, std::size_t size);

    int format() const { return format_; }
    const std::vector<MidiTrack>& tracks() const { return tracks_; }
    // The messages that a pass hands over, in play order (meta events are not among them).
    const std::vector<ScheduledMessage>& schedule() const { return schedule_; }
    const MidiMessage& message(const ScheduledMessage& at) const {
        return tracks_[at.track][at.index];
    }

private:
    int format_ = 0;
    std::vector<MidiTrack> tracks_;
    std::vector<ScheduledMessage> schedule_;
};

}  // namespace velmora
