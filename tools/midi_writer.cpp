/*
 * Serialises MIDI events into byte vectors. MidiTrackWriter appends each event's delta as a
 * variable-length quantity and then its bytes to bytes_, tracking the running status so that
 * repeated channel messages carry no status byte. MidiFileWriter joins the header chunk with one
 * MTrk chunk per track, each built from event_bytes(). Nothing reaches disk until write(), which
 * builds the whole file in memory first. An end-of-track event is added at serialisation only for
 * a track that has none.
 */
#include "midi_writer.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

constexpr std::uint8_t meta_status = 0xFF;
constexpr std::uint8_t end_of_track_type = 0x2F;
constexpr std::uint8_t set_tempo_type = 0x51;

// Writes the low `size` bytes of value, most significant first; bits above them are dropped, so
// 0x01234567 with size 3 gives 23 45 67.
void append_big_endian(std::vector<std::uint8_t>& out, std::uint32_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Keeps the low 7 bits, so a data byte never looks like a status byte; 130 becomes 2.
std::uint8_t data_byte(int value) {
    return static_cast<std::uint8_t>(value & 0x7F);
}

// The channel's low four bits join the message kind's high nibble: kind 0x90 with channel 9 gives
// 0x99, and channel 16 wraps to 0.
std::uint8_t status_byte(int kind, int channel) {
    return static_cast<std::uint8_t>(kind | (channel & 0x0F));
}

}  // namespace

void append_variable_length(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    // Splits value into 7-bit groups, least significant first; the do-while still emits one group
    // for 0, so a zero delta is the single byte 00. Five groups hold 35 bits, enough for any
    // 32-bit value.
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    // Groups go out from the most significant, with the high bit set on all but the last: 200
    // gives groups 48, 01 and writes 81 48.
    while (count > 1) {
        out.push_back(groups[--count] | 0x80);
    }
    out.push_back(groups[0]);
}

std::vector<std::uint8_t> midi_chunk(std::string_view id, const std::vector<std::uint8_t>& body) {
    // A chunk id of any length other than four bytes throws std::invalid_argument before any byte
    // is built.
    if (id.size() != 4) {
        throw std::invalid_argument("MIDI 块的类型必须是 4 个字节：" + std::string(id));
    }
    std::vector<std::uint8_t> out(id.begin(), id.end());
    append_big_endian(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> header_chunk(std::uint16_t format, std::uint16_t track_count,
                                       std::uint16_t division) {
    std::vector<std::uint8_t> fields;
    append_big_endian(fields, format, 2);
    append_big_endian(fields, track_count, 2);
    append_big_endian(fields, division, 2);
    return midi_chunk("MThd", fields);
}

MidiTrackWriter& MidiTrackWriter::event(std::uint32_t delta,
                                        std::initializer_list<std::uint8_t> bytes) {
    return event(delta, std::vector<std::uint8_t>(bytes));
}

MidiTrackWriter& MidiTrackWriter::event(std::uint32_t delta,
                                        const std::vector<std::uint8_t>& bytes) {
    append_variable_length(bytes_, delta);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    // Only channel statuses 0x80..0xEF become the running status; meta (0xFF), sysex (0xF0) and
    // data-only events leave it, so a later channel message of the same status still drops its
    // status byte.
    if (!bytes.empty() && bytes[0] >= 0x80 && bytes[0] < 0xF0) {
        running_status_ = bytes[0];
    }
    // A raw end-of-track meta event passed to event() counts as well, so event_bytes() then adds
    // no second one.
    if (bytes.size() >= 2 && bytes[0] == meta_status && bytes[1] == end_of_track_type) {
        ended_ = true;
    }
    return *this;
}

void MidiTrackWriter::channel_message(std::uint32_t delta, std::uint8_t status,
                                      std::initializer_list<std::uint8_t> data) {
    append_variable_length(bytes_, delta);
    // The first channel message always writes its status, since running_status_ starts at 0 and
    // every status is 0x80 or more.
    if (status != running_status_) {
        bytes_.push_back(status);
        running_status_ = status;
    }
    bytes_.insert(bytes_.end(), data.begin(), data.end());
}

MidiTrackWriter& MidiTrackWriter::note_on(std::uint32_t delta, int channel, int note,
                                          int velocity) {
    channel_message(delta, status_byte(0x90, channel), {data_byte(note), data_byte(velocity)});
    return *this;
}

MidiTrackWriter& MidiTrackWriter::note_off(std::uint32_t delta, int channel, int note,
                                           int velocity) {
    channel_message(delta, status_byte(0x80, channel), {data_byte(note), data_byte(velocity)});
    return *this;
}

MidiTrackWriter& MidiTrackWriter::program_change(std::uint32_t delta, int channel, int program) {
    channel_message(delta, status_byte(0xC0, channel), {data_byte(program)});
    return *this;
}

MidiTrackWriter& MidiTrackWriter::tempo(std::uint32_t delta, std::uint32_t us_per_quarter) {
    std::vector<std::uint8_t> bytes{meta_status, set_tempo_type, 3};
    append_big_endian(bytes, us_per_quarter, 3);
    return event(delta, bytes);
}

MidiTrackWriter& MidiTrackWriter::meta(std::uint32_t delta, std::uint8_t type,
                                       std::string_view data) {
    std::vector<std::uint8_t> bytes{meta_status, type};
    append_variable_length(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return event(delta, bytes);
}

MidiTrackWriter& MidiTrackWriter::end_of_track(std::uint32_t delta) {
    return event(delta, {meta_status, end_of_track_type, 0});
}

std::vector<std::uint8_t> MidiTrackWriter::event_bytes() const {
    std::vector<std::uint8_t> bytes = bytes_;
    // The appended bytes are a zero delta and the meta event FF 2F 00, added to the copy only; the
    // stored track is not changed.
    if (!ended_) {
        bytes.insert(bytes.end(), {0, meta_status, end_of_track_type, 0});
    }
    return bytes;
}

MidiFileWriter::MidiFileWriter(int format, std::uint16_t division)
    : format_(format), division_(division) {}

MidiTrackWriter& MidiFileWriter::add_track() {
    // A deque keeps references to its elements valid when one is added at the end, which the
    // reference handed out relies on.
    return tracks_.emplace_back();
}

std::vector<std::uint8_t> MidiFileWriter::bytes() const {
    std::vector<std::uint8_t> out = header_chunk(
        static_cast<std::uint16_t>(format_), static_cast<std::uint16_t>(tracks_.size()), division_);
    for (const MidiTrackWriter& track : tracks_) {
        const std::vector<std::uint8_t> chunk = midi_chunk("MTrk", track.event_bytes());
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

void MidiFileWriter::write(const std::filesystem::path& path) const {
    const std::vector<std::uint8_t> out = bytes();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    file.close();
    // Closing flushes the stream, so a failure to open, write or flush shows in its state here.
    if (!file) {
        throw std::runtime_error("无法写入 MIDI 文件：" + path.u8string());
    }
}

}  // namespace velmora
