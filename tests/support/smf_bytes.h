// Standard MIDI File bytes for fixtures, spelled out event by event in the tests. The numbers
// and chunks are encoded by the project's MIDI writer; here they are only strung together.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "midi_writer.h"

namespace velmora::testing {

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::vector<std::uint8_t> as_bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// One event: its delta time and its bytes, as they stand (no running status).
inline std::string event(std::uint32_t delta, std::initializer_list<int> bytes) {
    std::vector<std::uint8_t> out;
    append_variable_length(out, delta);
    for (int byte : bytes) {
        out.push_back(static_cast<std::uint8_t>(byte));
    }
    return as_text(out);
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
    return as_text(midi_chunk("MTrk", as_bytes(body)));
}

// A whole file: MThd with `ticks_per_quarter`, then the tracks.
inline std::string smf(const std::vector<std::string>& tracks, int format = 1,
                       int ticks_per_quarter = 480) {
    std::string out = as_text(header_chunk(static_cast<std::uint16_t>(format),
                                           static_cast<std::uint16_t>(tracks.size()),
                                           static_cast<std::uint16_t>(ticks_per_quarter)));
    for (const std::string& t : tracks) {
        out += t;
    }
    return out;
}

// Format 0, 96 ticks per quarter: C4 for a quarter note (half a second at the default tempo).
inline std::string one_note_tune() {
    return smf({track({note_on(0, 60), note_off(96, 60)})}, 0, 96);
}

}  // namespace velmora::testing
