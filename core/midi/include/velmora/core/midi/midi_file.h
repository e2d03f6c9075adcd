// Standard MIDI File reader: tracks as stored, and the play order of all tracks merged by time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/core/midi/midi_large_buffer.h"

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

// One event of a track, 8 bytes, as a file of tiny events has millions of them. The tempo of
// a set-tempo event is kept beside the track, in the file's time line.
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

// The note-ons of a file by note number, velocity 0 included, for the analyses that a play
// runs before its first key (the base octave, the automatic shift): counted as the tracks are
// read, so that these need no further pass over the messages.
struct NoteOnCounts {
    // [channel counted from 0][velocity above 0][note number]
    std::array<std::array<std::array<std::uint64_t, 128>, 2>, 16> by_channel{};

    void add(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
        ++by_channel[channel & 0x0F][velocity > 0 ? 1 : 0][note & 0x7F];
    }
    bool operator==(const NoteOnCounts& other) const { return by_channel == other.by_channel; }
};

// The messages of one track in file order: a view of the memory in which its file holds every
// message of every track, back to back, so it must not outlive the file.
class MidiTrack {
public:
    using value_type = MidiMessage;
    using const_iterator = const MidiMessage*;

    MidiTrack() = default;
    MidiTrack(const MidiMessage* first, std::size_t size) : first_(first), size_(size) {}

    const MidiMessage* begin() const { return first_; }
    const MidiMessage* end() const { return first_ + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const MidiMessage& operator[](std::size_t index) const { return first_[index]; }
    const MidiMessage& front() const { return first_[0]; }
    const MidiMessage& back() const { return first_[size_ - 1]; }

private:
    const MidiMessage* first_ = nullptr;
    std::size_t size_ = 0;
};

// One message of the play order, with its due time in seconds from the start of the pass.
struct ScheduledMessage {
    double seconds;
    std::uint32_t track;
    std::uint32_t index;  // position within tracks()[track]
};

namespace midi_detail {

// How ticks become seconds: seconds = ticks · factor / divisor, where factor is the tempo in
// µs per quarter (follows_tempo) or a constant of the SMPTE frame rate.
struct TickClock {
    bool follows_tempo;
    std::uint32_t factor;
    double divisor;
};

// Everything but the tracks that the play order needs, made once by the parse.
struct TimeLine {
    TickClock clock;
    // Formats 0 and 1 play the tracks at once, format 2 one after another.
    bool in_sequence;
    // The set-tempo events of each track in file order, with ticks within their track.
    std::vector<std::vector<TempoChange>> track_tempos;
    // Formats 0 and 1 with a clock that follows the tempo, when more than one track changes
    // it: the tempo changes of all tracks in the order of tempo_map() (midi_play_order.h).
    std::vector<TempoChange> merged_tempos;
    // Format 2: the tick at which each track starts, counted from the start of the first.
    std::vector<std::uint64_t> track_start;
};

}  // namespace midi_detail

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
    // Reads the whole file at `path` and parses it; throws MidiFileError naming the path. Takes
    // the memory that ready_memory_for wrote ahead, and gives back what it did not need.
    static MidiFile open(const std::filesystem::path& path);
    // Writes ahead, while the program waits for the user to choose, the memory in which reading
    // a file of up to `file_bytes` bytes puts the file and its messages, up to 32 MiB, in place
    // of what an earlier call wrote ahead: the next open then finds it backed by the system.
    static void ready_memory_for(std::uintmax_t file_bytes);
    // Parses a file held in memory; throws MidiFileError.
    static MidiFile parse(const std::uint8_t* data, std::size_t size);

    int format() const { return format_; }
    const std::vector<MidiTrack>& tracks() const { return tracks_; }
    const NoteOnCounts& note_on_counts() const { return note_on_counts_; }
    // The text of the first track-name meta event of tracks()[track], byte for byte as the
    // file has it (in no particular encoding); empty when the track has none.
    const std::string& track_name(std::size_t track) const { return track_names_.at(track); }
    // The set-tempo events of tracks()[track] in file order, with ticks within the track.
    const std::vector<TempoChange>& tempo_changes(std::size_t track) const {
        return time_line_.track_tempos.at(track);
    }
    // The messages that a pass hands over, in play order (meta events are not among them),
    // one at a time.
    PlayOrder play_order() const { return PlayOrder(*this); }
    const MidiMessage& message(const ScheduledMessage& at) const {
        return tracks_[at.track][at.index];
    }

private:
    friend class PlayOrder;

    // Parses `data`; `bytes`, when it holds them, is let go of once the tracks are read, so the
    // file's bytes and its time line never take memory at once.
    static MidiFile parse(const std::uint8_t* data, std::size_t size,
                          midi_detail::LargeBuffer bytes);

    int format_ = 0;
    // Memory for the messages of every track, taken once from the file's size: the tracks are
    // read into it one after another, so the messages lie back to back and are never copied.
    midi_detail::LargeBuffer messages_;
    std::vector<MidiTrack> tracks_;
    NoteOnCounts note_on_counts_;
    std::vector<std::string> track_names_;
    // How ticks become seconds; never changed after the parse.
    midi_detail::TimeLine time_line_{};
};

// The note-ons of `tracks` counted one by one, as the reader counts them while it reads.
NoteOnCounts count_note_ons(const std::vector<MidiTrack>& tracks);

}  // namespace velmora
