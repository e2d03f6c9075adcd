#include "midi_track_reader.h"

#include <limits>
#include <string>

namespace velmora::midi_detail {
namespace {

constexpr std::uint8_t meta_status = 0xFF;
constexpr std::uint8_t sysex_status = 0xF0;
constexpr std::uint8_t sysex_continuation_status = 0xF7;
constexpr std::uint8_t end_of_track_type = 0x2F;
constexpr std::uint8_t set_tempo_type = 0x51;
constexpr std::uint32_t set_tempo_length = 3;

// Every event takes at least 2 bytes (a delta time and a running-status program or pressure
// change), so room for this many is never outgrown: the track is never copied while it is
// read. Room that the messages do not fill is never touched and costs no memory.
constexpr std::size_t min_bytes_per_message = 2;

std::string hex_byte(std::uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string{'0', 'x', digits[byte >> 4], digits[byte & 0x0F]};
}

MessageType channel_message_type(std::uint8_t status) {
    switch (status >> 4) {
        case 0x8:
            return MessageType::note_off;
        case 0x9:
            return MessageType::note_on;
        case 0xA:
            return MessageType::polytouch;
        case 0xB:
            return MessageType::control_change;
        case 0xC:
            return MessageType::program_change;
        case 0xD:
            return MessageType::aftertouch;
        default:
            return MessageType::pitchwheel;
    }
}

// Program change and channel pressure carry one data byte, the other channel messages two.
int data_byte_count(std::uint8_t status) {
    const int kind = status >> 4;
    return kind == 0xC || kind == 0xD ? 1 : 2;
}

[[noreturn]] void fail_data_byte(const ByteCursor& chunk, std::uint8_t byte, std::size_t offset) {
    chunk.fail_at(offset, "数据字节 " + hex_byte(byte) + " 不小于 0x80");
}

// The next byte, which must be a data byte (below 0x80).
std::uint8_t read_data_byte(ByteCursor& chunk) {
    const std::size_t offset = chunk.offset();
    const std::uint8_t byte = chunk.read_byte();
    if (byte >= 0x80) {
        fail_data_byte(chunk, byte, offset);
    }
    return byte;
}

// The meta event after its FF status byte: type, length, data.
void read_meta(ByteCursor& chunk, MidiMessage& message) {
    message.type = MessageType::meta;
    message.data1 = chunk.read_byte();
    const std::size_t length_offset = chunk.offset();
    const std::uint32_t length = chunk.read_variable_length();
    if (message.data1 == set_tempo_type) {
        if (length != set_tempo_length) {
            chunk.fail_at(length_offset,
                          "速度事件的长度为 " + std::to_string(length) + " 字节，应为 3 字节");
        }
        message.value = chunk.read_big_endian(3);
        return;
    }
    chunk.skip(length);
}

}  // namespace

MidiTrack read_track(ByteCursor chunk, std::vector<TempoChange>& tempos) {
    MidiTrack track;
    track.reserve(chunk.bytes_left() / min_bytes_per_message);
    std::uint64_t tick = 0;
    std::uint8_t running_status = 0;
    while (!chunk.at_end()) {
        const std::size_t event_offset = chunk.offset();
        tick += chunk.read_variable_length();
        if (tick > std::numeric_limits<std::uint32_t>::max()) {
            chunk.fail_at(event_offset, "音轨的累计时间超过 4294967295 个时钟单位");
        }
        MidiMessage message;
        message.tick = static_cast<std::uint32_t>(tick);
        const std::size_t status_offset = chunk.offset();
        std::uint8_t status = chunk.read_byte();
        if (status < 0x80) {
            if (running_status == 0) {
                chunk.fail_at(status_offset, "没有运行状态的数据字节 " + hex_byte(status));
            }
            message.data1 = status;
            status = running_status;
        } else if (status < 0xF0) {
            running_status = status;
            message.data1 = read_data_byte(chunk);
        } else if (status == meta_status) {
            read_meta(chunk, message);
            track.push_back(message);
            if (message.data1 == set_tempo_type) {
                tempos.push_back({tick, message.value});
            } else if (message.data1 == end_of_track_type) {
                break;
            }
            continue;
        } else if (status == sysex_status || status == sysex_continuation_status) {
            message.type = MessageType::sysex;
            chunk.skip(chunk.read_variable_length());
            track.push_back(message);
            continue;
        } else {
            chunk.fail_at(status_offset, "不支持的状态字节 " + hex_byte(status));
        }
        message.type = channel_message_type(status);
        message.channel = status & 0x0F;
        if (data_byte_count(status) == 2) {
            message.data2 = read_data_byte(chunk);
        }
        track.push_back(message);
    }
    return track;
}

}  // namespace velmora::midi_detail
