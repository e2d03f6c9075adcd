// Builds Standard MIDI Files in memory, for tests, benchmarks and the demo file.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace velmora {

// Appends `value` as a variable-length quantity (7 bits a byte, most significant first).
void append_variable_length(std::vector<std::uint8_t>& out, std::uint32_t value);

// A chunk as it stands in the file: the four letters of `id`, the body's length in four
// bytes, most significant first, then `body`. Tests build damaged files from these pieces.
std::vector<std::uint8_t> midi_chunk(std::string_view id, const std::vector<std::uint8_t>& body);
// The MThd chunk, with the fields written as given, whether or not they make sense.
std::vector<std::uint8_t> header_chunk(std::uint16_t format, std::uint16_t track_count,
                                       std::uint16_t division);

// The events of one track. Each event comes `delta` ticks after the one before it. Channel
// messages are written with running status, which meta and sysex events do not cancel.
class MidiTrackWriter {
public:
    // Appends `bytes` as they stand: a channel message (status and data bytes, or data bytes
    // alone under running status), or a whole meta or sysex event.
    MidiTrackWriter& event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes);
    MidiTrackWriter& event(std::uint32_t delta, const std::vector<std::uint8_t>& bytes);

    MidiTrackWriter& note_on(std::uint32_t delta, int channel, int note, int velocity);
    MidiTrackWriter& note_off(std::uint32_t delta, int channel, int note, int velocity = 64);
    MidiTrackWriter& program_change(std::uint32_t delta, int channel, int program);
    // A set-tempo meta event: a quarter note lasts `us_per_quarter` µs from here on.
    MidiTrackWriter& tempo(std::uint32_t delta, std::uint32_t us_per_quarter);
    // A meta event of `type` (0x03 track name, 0x01 text, ...) carrying `data`.
    MidiTrackWriter& meta(std::uint32_t delta, std::uint8_t type, std::string_view data);
    MidiTrackWriter& end_of_track(std::uint32_t delta = 0);

    // The chunk's event bytes, without the MTrk header; an end-of-track event is appended when
    // the track has none.
    std::vector<std::uint8_t> event_bytes() const;

private:
    void channel_message(std::uint32_t delta, std::uint8_t status,
                         std::initializer_list<std::uint8_t> data);

    std::vector<std::uint8_t> bytes_;
    std::uint8_t running_status_ = 0;
    bool ended_ = false;
};

// A whole file: the MThd header and one MTrk chunk per track, in the order they were added.
class MidiFileWriter {
public:
    // `format` 0, 1 or 2; `division` as the header stores it: ticks per quarter note, or with
    // the high bit set, minus the SMPTE frames per second (high byte) and ticks per frame.
    MidiFileWriter(int format, std::uint16_t division);

    // A new empty track at the end; the reference stays valid for the writer's life.
    MidiTrackWriter& add_track();

    std::vector<std::uint8_t> bytes() const;
    // Writes bytes() to `path`; throws std::runtime_error naming the path when that fails.
    void write(const std::filesystem::path& path) const;

private:
    int format_;
    std::uint16_t division_;
    std::deque<MidiTrackWriter> tracks_;
};

}  // namespace velmora
