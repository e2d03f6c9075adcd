// Standard MIDI File bytes for fixtures, spelled out event by event in the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

// A variable-length quantity: 7 bits a byte, most significant first.
inline std::string vlq(std::uint32_t value) {
    std::string bytes(1, static_cast<char>(value & 0x7F));
    while (value >>= 7) {
        bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    }
    return bytes;
}

inline std::string be(std::uint32_t value, int width) {
    std::string bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

// One event: its delta time and its bytes.
inline std::string event(std::uint32_t delta, std::initializer_list<int> bytes) {
    std::string out = vlq(delta);
    for (int byte : bytes) {
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

inline std::string note_on(std::uint32_t delta, int note, int velocity = 64, int channel = 0) {
    return event(delta, {0x90 | channel, note, velocity});
}

inline std::string note_off(std::uint32_t delta, int note, int channel = 0) {
    return event(delta, {0x80 | channel, note, 64});
}

// An MTrk chunk holding `events` and a closing end-of-track.
inline std::string track(const std::vector<std::string>& events) {
    std::string body;
    for (const std::string& e : events) {
        body += e;
    }
    body += event(0, {0xFF, 0x2F, 0x00});
    return "MTrk" + be(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// A whole file: MThd with `ticks_per_quarter`, then the tracks.
inline std::string smf(const std::vector<std::string>& tracks, int format = 1,
                       int ticks_per_quarter = 480) {
    std::string out = "MThd" + be(6, 4) + be(static_cast<std::uint32_t>(format), 2) +
                      be(static_cast<std::uint32_t>(tracks.size()), 2) +
                      be(static_cast<std::uint32_t>(ticks_per_quarter), 2);
    for (const std::string& t : tracks) {
        out += t;
    }
    return out;
}

}  // namespace velmora::testing
