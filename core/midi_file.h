// Standard MIDI File reader: tracks as stored, and the play order of all tracks merged by time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The tempo of a file until its first set-tempo event: 500000 µs per quarter note = 120 BPM.
inline constexpr std::uint32_t default_tempo_us_per_quarter = 500000;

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

// One event of a track, 8 bytes, as a file of tiny events has millions of them. The tempo of
// a set-tempo event is kept beside the track, in MidiFile::tempo_changes().
struct MidiMessage {
    std::uint32_t tick = 0;  // absolute time within its track, in ticks
    MessageType type = MessageType::meta;
    std::uint8_t channel = 0;  // 0..15 for channel messages
    std::uint8_t data1 = 0;    // note number, controller, program...; the meta type for meta
    std::uint8_t data2 = 0;    // velocity, controller value...

    int note() const { return data1; }
    int velocity() const { return data2; }
};
static_assert(sizeof(MidiMessage) == 8, "a track holds millions of messages");

// A set-tempo meta event: from `tick` on, a quarter note lasts `us_per_quarter` µs.
struct TempoChange {
    std::uint32_t tick;
    std::uint32_t us_per_quarter;
};

using MidiTrack = std::vector<MidiMessage>;

// One message of the play order, with its due time in seconds from the start of the pass.
struct ScheduledMessage {
    double seconds;
    std::uint32_t track;
    std::uint32_t index;  // position within tracks()[track]
};

namespace midi_detail {
struct TimeLine;
}

class MidiFile;

// The messages that a pass hands over, in play order, merged from the tracks as the pass
// asks for them: a play holds only the next message of each track, never the whole order.
// It reads the file's tracks, so it must not outlive the file.
class PlayOrder {
public:
    explicit PlayOrder(const MidiFile& file);
    ~PlayOrder();
    PlayOrder(PlayOrder&&) noexcept;
    PlayOrder& operator=(PlayOrder&&) noexcept;

    // Gives the next message with its due time, or false after the last one.
    bool next(ScheduledMessage& due);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A file that cannot be read or is not a well-formed Standard MIDI File; what() says what is
// wrong and where (byte offset, track).
class MidiFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the reader accepts, and in which order a pass hands messages over:
// - Chunks: the file starts with an MThd chunk of at least 6 bytes (longer ones are skipped to
//   their end); then as many MTrk chunks as the header declares, with chunks of any other id
//   skipped by their size wherever they stand. Bytes after the last declared track are
//   ignored. Zero tracks give an empty file; format 0 with other than one track is read like
//   format 1.
// - Events: running status holds from one channel message to the next, across meta and sysex
//   events in between (files rely on it). A track ends at its end-of-track event (bytes after
//   it are ignored) or, when that event is missing, at the end of its chunk. Sysex events
//   (F0 and F7) are skipped by their length and kept as sysex messages; system common and
//   real-time status bytes (F1-FE) are malformed in a file.
// - Time: ticks are quarter-note divisions (PPQ) and follow the tempo map, or SMPTE frames
//   (24, 25, 29.97 for -29, 30 frames a second, any other count as given) and ignore it. In
//   formats 0 and 1 every set-tempo event, in any track, rules all tracks from its tick on; at
//   one tick the later track's event wins. In format 2 the tracks play one after another, each
//   starting at the previous one's last event and at the default tempo, under its own tempo
//   events.
// - Play order: by time; at one tick, by track; within a track, by file order. Meta events
//   are in tracks() but not in play_order(); sysex and channel messages are in both.
// - Malformed, with a MidiFileError saying what and where: a missing or short MThd, format
//   above 2, a time division of 0, a chunk that runs past the end of the file, fewer tracks
//   than declared, a data byte with no running status, a data byte of 0x80 or above, a
//   variable-length number of more than 4 bytes, an event cut off by its chunk's end, a
//   set-tempo event not 3 bytes long, a track longer than 2^32 - 1 ticks, a status byte F1-FE.
class MidiFile {
public:
    // Reads the whole file at `path` and parses it; throws MidiFileError naming the path.
    static MidiFile open(const std::filesystem::path& path);
    // Parses a file held in memory; throws MidiFileError.
    static MidiFile parse(const std::uint8_t* data, std::size_t size);

    int format() const { return format_; }
    const std::vector<MidiTrack>& tracks() const { return tracks_; }
    // The text of the first track-name meta event of tracks()[track], byte for byte as the
    // file has it (in no particular encoding); empty when the track has none.
    const std::string& track_name(std::size_t track) const { return track_names_.at(track); }
    // The set-tempo events of tracks()[track] in file order, with ticks within the track.
    const std::vector<TempoChange>& tempo_changes(std::size_t track) const;
    // The messages that a pass hands over, in play order (meta events are not among them),
    // one at a time.
    PlayOrder play_order() const { return PlayOrder(*this); }
    // The whole play order at once, for inspection; a pass goes through play_order().
    std::vector<ScheduledMessage> schedule() const;
    const MidiMessage& message(const ScheduledMessage& at) const {
        return tracks_[at.track][at.index];
    }

private:
    friend class PlayOrder;

    // Parses `data`; `bytes`, when it owns them, is let go of once the tracks are read, so the
    // file's bytes and its time line never take memory at once.
    static MidiFile parse(const std::uint8_t* data, std::size_t size,
                          std::unique_ptr<std::uint8_t[]> bytes);

    int format_ = 0;
    std::vector<MidiTrack> tracks_;
    std::vector<std::string> track_names_;
    // How ticks become seconds; shared by copies, never changed after the parse.
    std::shared_ptr<const midi_detail::TimeLine> time_line_;
};

}  // namespace velmora
