#include "velmora/core/midi/midi_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>

#include "midi_byte_cursor.h"
#include "midi_play_order.h"
#include "midi_track_reader.h"

namespace velmora {
namespace {

using midi_detail::ByteCursor;
using midi_detail::Region;

constexpr std::size_t chunk_header_size = 8;    // 4-byte id, 4-byte big-endian length
constexpr std::uint32_t min_header_length = 6;  // format, track count, division
constexpr int max_format = 2;
constexpr double us_per_second = 1e6;
// SMPTE "-29" is drop-frame NTSC: 30000 / 1001 ≈ 29.97 frames a second.
constexpr int drop_frame_code = 29;
constexpr std::uint32_t ntsc_frames_numerator = 30000;
constexpr std::uint32_t ntsc_frames_denominator = 1001;

bool chunk_id_is(const std::uint8_t* id, const char (&expected)[5]) {
    return std::memcmp(id, expected, 4) == 0;
}

// The tick clock of the header's division field: ticks per quarter note, or (high bit set)
// a negative SMPTE frame rate in the high byte and ticks per frame in the low byte.
midi_detail::TickClock tick_clock(std::uint16_t division, const ByteCursor& header,
                                  std::size_t division_offset) {
    if ((division & 0x8000u) == 0) {
        if (division == 0) {
            header.fail_at(division_offset, "时间分辨率为 0");
        }
        return {true, default_tempo_us_per_quarter, double(division) * us_per_second};
    }
    const int frames_per_second = -static_cast<std::int8_t>(division >> 8);
    const std::uint32_t ticks_per_frame = division & 0xFFu;
    if (ticks_per_frame == 0) {
        header.fail_at(division_offset, "SMPTE 时间分辨率的每帧时钟数为 0");
    }
    if (frames_per_second == drop_frame_code) {
        return {false, ntsc_frames_denominator, double(ntsc_frames_numerator) * ticks_per_frame};
    }
    return {false, 1, double(frames_per_second) * ticks_per_frame};
}

// What the MThd chunk says, and where the chunks after it begin.
struct FileHeader {
    std::uint32_t format;
    std::uint32_t declared_tracks;
    midi_detail::TickClock clock;
    const std::uint8_t* chunks_begin;
};

// The MThd chunk: its id, its length (at least 6 bytes, longer ones skipped to their end),
// the format, the track count and the time division.
FileHeader read_file_header(const std::uint8_t* data, std::size_t size) {
    ByteCursor header(data, data, data + size, Region::header);
    if (size == 0) {
        header.fail_at(0, "文件是空的");
    }
    if (size < 4 || !chunk_id_is(data, "MThd")) {
        header.fail_at(0, "文件开头不是 MThd，不是标准 MIDI 文件");
    }
    header.skip(4);
    const std::uint32_t header_length = header.read_big_endian(4);
    if (header_length < min_header_length) {
        header.fail_at(4,
                       "文件头长度为 " + std::to_string(header_length) + " 字节，至少应为 6 字节");
    }
    if (header.bytes_left() < header_length) {
        header.fail_truncated();
    }
    const std::uint32_t format = header.read_big_endian(2);
    if (format > max_format) {
        header.fail_at(8, "不支持的格式 " + std::to_string(format) + "（只有 0、1、2）");
    }
    const std::uint32_t declared_tracks = header.read_big_endian(2);
    const midi_detail::TickClock clock =
        tick_clock(static_cast<std::uint16_t>(header.read_big_endian(2)), header, 12);
    header.skip(header_length - min_header_length);
    return {format, declared_tracks, clock, header.position()};
}

// One chunk after MThd: whether it is a track, and the bytes of its body.
struct Chunk {
    bool is_track;
    const std::uint8_t* body;
    std::uint32_t length;
};

// A chunk header, whose body must lie within the file. `track_number` is the number the chunk
// gets should it be a track.
Chunk read_chunk_header(ByteCursor& chunks, const std::uint8_t* data, const std::uint8_t* end,
                        int track_number, std::uint32_t declared_tracks) {
    const std::size_t chunk_offset = chunks.offset();
    if (chunks.bytes_left() < chunk_header_size) {
        ByteCursor(data, chunks.position(), end, Region::track, track_number)
            .fail_at(chunk_offset, "文件头声明了 " + std::to_string(declared_tracks) +
                                       " 条音轨，文件在此之前结束");
    }
    const std::uint8_t* id = chunks.position();
    chunks.skip(4);
    const std::uint32_t length = chunks.read_big_endian(4);
    const bool is_track = chunk_id_is(id, "MTrk");
    if (length > chunks.bytes_left()) {
        const ByteCursor at = is_track ? ByteCursor(data, id, end, Region::track, track_number)
                                       : ByteCursor(data, id, end, Region::between_chunks);
        at.fail_at(chunk_offset, "块长度 " + std::to_string(length) +
                                     " 字节超出文件末尾（其后只有 " +
                                     std::to_string(chunks.bytes_left()) + " 字节）");
    }
    return {is_track, chunks.position(), length};
}

// The chunk walk: as many MTrk chunks as the header declares, each read into `tracks` with its
// messages from `free_messages` on, one track after another, its name in `names`, and chunks of
// any other id skipped. `free_messages` holds size / min_event_bytes messages, more than the
// chunks can hold.
// Gives the tempo changes of each track; counts the note-ons into `note_ons`.
std::vector<std::vector<TempoChange>> read_track_chunks(const std::uint8_t* data, std::size_t size,
                                                        const FileHeader& header,
                                                        MidiMessage* free_messages,
                                                        std::vector<MidiTrack>& tracks,
                                                        std::vector<std::string>& names,
                                                        NoteOnCounts& note_ons) {
    const std::uint8_t* const end = data + size;
    ByteCursor chunks(data, header.chunks_begin, end, Region::between_chunks);
    // Every track takes a chunk header at least, so the count reserved is bounded by the file.
    const std::size_t reserved_tracks =
        std::min<std::size_t>(header.declared_tracks, chunks.bytes_left() / chunk_header_size);
    tracks.reserve(reserved_tracks);
    names.reserve(reserved_tracks);
    std::vector<std::vector<TempoChange>> tempos;
    tempos.reserve(reserved_tracks);
    while (tracks.size() < header.declared_tracks) {
        const int track_number = static_cast<int>(tracks.size()) + 1;
        const Chunk chunk =
            read_chunk_header(chunks, data, end, track_number, header.declared_tracks);
        if (chunk.is_track) {
            ByteCursor body(data, chunk.body, chunk.body + chunk.length, Region::track,
                            track_number);
            tracks.push_back(midi_detail::read_track(body, free_messages, tempos.emplace_back(),
                                                     names.emplace_back(), note_ons));
            free_messages += tracks.back().size();
        }
        chunks.skip(chunk.length);
    }
    return tempos;
}

// The most memory that ready_memory_for writes ahead.
constexpr std::uintmax_t ready_memory_limit = std::uintmax_t{32} << 20;

// The bytes of messages that a file of `file_bytes` bytes may hold: as many as the smallest
// events would give.
std::size_t message_room_bytes(std::size_t file_bytes) {
    return file_bytes / midi_detail::min_event_bytes * sizeof(MidiMessage);
}

// The bytes of messages that a tune of notes takes at most: a note event takes at least 3 bytes
// of the file (a 1-byte delta time and two data bytes under running status), a message 8.
std::size_t note_message_bytes(std::uintmax_t file_bytes) {
    constexpr std::uintmax_t note_event_bytes = 3;
    return static_cast<std::size_t>(file_bytes / note_event_bytes * sizeof(MidiMessage));
}

// Gives back, however the open ends, what ready_memory_for wrote ahead and the open left.
struct ReadyMemoryGivenBack {
    ReadyMemoryGivenBack() = default;
    ReadyMemoryGivenBack(const ReadyMemoryGivenBack&) = delete;
    ReadyMemoryGivenBack& operator=(const ReadyMemoryGivenBack&) = delete;
    ~ReadyMemoryGivenBack() { midi_detail::give_back_ready_buffers(); }
};

std::string read_failure(const std::filesystem::path& path, int error_number) {
    std::string reason =
        error_number != 0 ? std::generic_category().message(error_number) : std::string("读取失败");
    return "无法读取 MIDI 文件：" + path.u8string() + "（" + reason + "）";
}

}  // namespace

NoteOnCounts count_note_ons(const std::vector<MidiTrack>& tracks) {
    NoteOnCounts counts;
    for (const MidiTrack& track : tracks) {
        for (const MidiMessage& message : track) {
            if (message.type == MessageType::note_on) {
                counts.add(message.channel, message.data1, message.data2);
            }
        }
    }
    return counts;
}

void MidiFile::ready_memory_for(std::uintmax_t file_bytes) {
    if (file_bytes > std::numeric_limits<std::size_t>::max() / sizeof(MidiMessage)) {
        midi_detail::give_back_ready_buffers();
        return;  // a file that no buffer could hold
    }
    const auto bytes = static_cast<std::size_t>(file_bytes);
    const auto written = static_cast<std::size_t>(std::min(file_bytes, ready_memory_limit));
    const std::size_t messages_written =
        std::min<std::uintmax_t>(note_message_bytes(file_bytes), ready_memory_limit - written);
    midi_detail::ready_large_buffers(
        {{bytes, written}, {message_room_bytes(bytes), messages_written}});
}

MidiFile MidiFile::open(const std::filesystem::path& path) {
    const ReadyMemoryGivenBack given_back;
    std::error_code status_error;
    if (std::filesystem::is_directory(path, status_error)) {
        throw MidiFileError("这是文件夹，不是 MIDI 文件：" + path.u8string());
    }
    // Left uninitialised: the read fills it whole.
    midi_detail::LargeBuffer bytes;
    std::size_t size = 0;
    {
        errno = 0;
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) {
            if (errno == ENOENT) {
                throw MidiFileError("找不到 MIDI 文件：" + path.u8string());
            }
            throw MidiFileError(read_failure(path, errno));
        }
        const std::streamoff end = in.tellg();
        if (end < 0) {
            throw MidiFileError(read_failure(path, errno));
        }
        size = static_cast<std::size_t>(end);
        bytes = midi_detail::LargeBuffer(size);
        in.seekg(0);
        errno = 0;
        if (!in.read(static_cast<char*>(bytes.data()), end)) {
            throw MidiFileError(read_failure(path, errno));
        }
    }
    try {
        const auto* data = static_cast<const std::uint8_t*>(bytes.data());
        return parse(data, size, std::move(bytes));
    } catch (const MidiFileError& malformed) {
        throw MidiFileError(path.u8string() + "：" + malformed.what());
    }
}

MidiFile MidiFile::parse(const std::uint8_t* data, std::size_t size) {
    return parse(data, size, midi_detail::LargeBuffer());
}

MidiFile MidiFile::parse(const std::uint8_t* data, std::size_t size,
                         midi_detail::LargeBuffer bytes) {
    const FileHeader header = read_file_header(data, size);
    MidiFile file;
    file.format_ = static_cast<int>(header.format);
    file.messages_ = midi_detail::LargeBuffer(message_room_bytes(size));
    std::vector<std::vector<TempoChange>> tempos =
        read_track_chunks(data, size, header, static_cast<MidiMessage*>(file.messages_.data()),
                          file.tracks_, file.track_names_, file.note_on_counts_);
    std::size_t messages = 0;
    for (const MidiTrack& track : file.tracks_) {
        messages += track.size();
    }
    file.messages_.keep_first(messages * sizeof(MidiMessage));
    bytes = midi_detail::LargeBuffer();
    file.time_line_ =
        midi_detail::build_time_line(file.tracks_, file.format_, header.clock, std::move(tempos));
    return file;
}

}  // namespace velmora
