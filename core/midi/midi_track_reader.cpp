#include "midi_track_reader.h"

#include <limits>
#include <new>
#include <string>

namespace velmora::midi_detail {
namespace {

constexpr std::uint8_t meta_status = 0xFF;
constexpr std::uint8_t sysex_status = 0xF0;
constexpr std::uint8_t sysex_continuation_status = 0xF7;
constexpr std::uint8_t track_name_type = 0x03;
constexpr std::uint8_t end_of_track_type = 0x2F;
constexpr std::uint8_t set_tempo_type = 0x51;
constexpr std::uint32_t set_tempo_length = 3;

std::string hex_byte(std::uint8_t byte) {
    return hex_text(byte, 2);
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

// The failures of one event, out of line like ByteCursor::fail_at.
[[noreturn]] void fail_data_byte(const ByteCursor& chunk, std::uint8_t byte, std::size_t offset) {
    chunk.fail_at(offset, "数据字节 " + hex_byte(byte) + " 不小于 0x80");
}

[[noreturn]] void fail_no_running_status(const ByteCursor& chunk, std::uint8_t byte,
                                         std::size_t offset) {
    chunk.fail_at(offset, "没有运行状态的数据字节 " + hex_byte(byte));
}

[[noreturn]] void fail_status_byte(const ByteCursor& chunk, std::uint8_t byte, std::size_t offset) {
    chunk.fail_at(offset, "不支持的状态字节 " + hex_byte(byte));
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

// The meta event after its FF status byte: type, length, data. Gives the meta type; the tempo
// of a set-tempo event goes to `tempos`, the text of the first track-name event to `name`.
std::uint8_t read_meta(ByteCursor& chunk, std::uint32_t tick, std::vector<TempoChange>& tempos,
                       std::string& name, bool& named) {
    const std::uint8_t type = chunk.read_byte();
    const std::size_t length_offset = chunk.offset();
    const std::uint32_t length = chunk.read_variable_length();
    if (type == set_tempo_type) {
        if (length != set_tempo_length) {
            chunk.fail_at(length_offset,
                          "速度事件的长度为 " + std::to_string(length) + " 字节，应为 3 字节");
        }
        tempos.push_back({tick, chunk.read_big_endian(3)});
        return type;
    }
    if (type == track_name_type && !named) {
        const char* text = reinterpret_cast<const char*>(chunk.position());
        chunk.skip(length);  // checks that the text lies within the chunk
        name.assign(text, length);
        named = true;
        return type;
    }
    chunk.skip(length);
    return type;
}

// Writes the message of one event at `at` and gives the free slot after it. Written in place: a
// message filled on the stack field by field and then copied into the track makes the
// processor wait for the small stores to settle before it can read the whole, which took most
// of the reading time.
MidiMessage* append(MidiMessage* at, std::uint32_t tick, MessageType type, std::uint8_t channel,
                    std::uint8_t data1, std::uint8_t data2) {
    MidiMessage* message = ::new (static_cast<void*>(at)) MidiMessage;
    message->tick = tick;
    message->type = type;
    message->channel = channel;
    message->data1 = data1;
    message->data2 = data2;
    return at + 1;
}

}  // namespace

MidiTrack read_track(ByteCursor chunk, MidiMessage* free_messages, std::vector<TempoChange>& tempos,
                     std::string& name, NoteOnCounts& note_ons) {
    MidiMessage* at = free_messages;
    bool named = false;
    std::uint64_t tick = 0;
    std::uint8_t running_status = 0;
    while (!chunk.at_end()) {
        const std::size_t event_offset = chunk.offset();
        tick += chunk.read_variable_length();
        if (tick > std::numeric_limits<std::uint32_t>::max()) {
            chunk.fail_at(event_offset, "音轨的累计时间超过 4294967295 个时钟单位");
        }
        const auto message_tick = static_cast<std::uint32_t>(tick);
        const std::size_t status_offset = chunk.offset();
        std::uint8_t status = chunk.read_byte();
        std::uint8_t data1 = 0;
        if (status < 0x80) {
            if (running_status == 0) {
                fail_no_running_status(chunk, status, status_offset);
            }
            data1 = status;
            status = running_status;
        } else if (status < 0xF0) {
            running_status = status;
            data1 = read_data_byte(chunk);
        } else if (status == meta_status) {
            const std::uint8_t type = read_meta(chunk, message_tick, tempos, name, named);
            at = append(at, message_tick, MessageType::meta, 0, type, 0);
            if (type == end_of_track_type) {
                break;
            }
            continue;
        } else if (status == sysex_status || status == sysex_continuation_status) {
            chunk.skip(chunk.read_variable_length());
            at = append(at, message_tick, MessageType::sysex, 0, 0, 0);
            continue;
        } else {
            fail_status_byte(chunk, status, status_offset);
        }
        const std::uint8_t data2 = data_byte_count(status) == 2 ? read_data_byte(chunk) : 0;
        const auto channel = static_cast<std::uint8_t>(status & 0x0F);
        at = append(at, message_tick, channel_message_type(status), channel, data1, data2);
        if ((status >> 4) == 0x9) {
            note_ons.add(channel, data1, data2);
        }
    }
    return MidiTrack(free_messages, static_cast<std::size_t>(at - free_messages));
}

}  // namespace velmora::midi_detail
