#include "generated_files.h"

#include <algorithm>
#include <cstdint>

namespace velmora {
namespace {

constexpr std::uint16_t ticks_per_quarter = 480;
constexpr std::uint32_t quarter = ticks_per_quarter;
constexpr std::uint32_t eighth = quarter / 2;
constexpr std::uint32_t half = quarter * 2;
constexpr std::uint32_t bar = quarter * 4;
// Notes end this much before their full length, so repeated notes are heard apart.
constexpr std::uint32_t articulation_gap = 48;

struct Note {
    std::uint32_t tick;
    std::uint32_t length;
    int pitch;
};

struct NoteEvent {
    std::uint32_t tick;
    bool on;
    int pitch;
};

// Writes `notes` (absolute ticks) as note-on and note-off events; at one tick, ends first.
void write_notes(MidiTrackWriter& track, int channel, int velocity,
                 const std::vector<Note>& notes) {
    std::vector<NoteEvent> events;
    for (const Note& note : notes) {
        events.push_back({note.tick, true, note.pitch});
        events.push_back({note.tick + note.length - articulation_gap, false, note.pitch});
    }
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    std::uint32_t tick = 0;
    for (const NoteEvent& event : events) {
        if (event.on) {
            track.note_on(event.tick - tick, channel, event.pitch, velocity);
        } else {
            track.note_off(event.tick - tick, channel, event.pitch);
        }
        tick = event.tick;
    }
}

// Lays notes end to end from `start`: each entry is (pitch, length); pitch 0 is a rest.
std::vector<Note> line(std::uint32_t start,
                       std::initializer_list<std::pair<int, std::uint32_t>> entries) {
    std::vector<Note> notes;
    std::uint32_t tick = start;
    for (const auto& [pitch, length] : entries) {
        if (pitch != 0) {
            notes.push_back({tick, length, pitch});
        }
        tick += length;
    }
    return notes;
}

void append(std::vector<Note>& to, const std::vector<Note>& notes) {
    to.insert(to.end(), notes.begin(), notes.end());
}

// Note numbers: octave n begins at 12·(n+1).
enum Pitch : int {
    C3 = 48,
    G3 = 55,
    C4 = 60,
    D4 = 62,
    E4 = 64,
    F4 = 65,
    G4 = 67,
    A4 = 69,
    B4 = 71,
    C5 = 72,
    D5 = 74,
    Ds5 = 75,
    E5 = 76,
    F5 = 77,
    Fs5 = 78,
    G5 = 79,
    A5 = 81,
    B5 = 83,
    C6 = 84,
    D6 = 86,
    Ds6 = 87,
    E6 = 88,
    F6 = 89,
    G6 = 91,
};

std::vector<Note> demo_melody() {
    return line(0, {
                       {C5, quarter}, {C5, quarter}, {G5, quarter}, {G5, quarter}, {A5, quarter},
                       {A5, quarter}, {G5, quarter}, {Fs5, eighth}, {G5, eighth},  {F5, quarter},
                       {F5, quarter}, {E5, quarter}, {E5, quarter}, {D5, quarter}, {D5, quarter},
                       {C5, half},    {G6, quarter}, {G6, quarter}, {F6, quarter}, {F6, quarter},
                       {E6, quarter}, {E6, quarter}, {Ds6, eighth}, {E6, eighth},  {D6, quarter},
                       {F5, quarter}, {F5, quarter}, {E5, quarter}, {Ds5, eighth}, {E5, eighth},
                       {D5, quarter}, {D5, quarter}, {C5, half},
                   });
}

// Two-note chords a half note each, the final C major chord, and the bass under them.
std::vector<Note> demo_accompaniment() {
    const std::pair<int, int> dyads[] = {
        {C4, E4}, {C4, E4}, {C4, F4}, {C4, E4}, {F4, A4}, {E4, G4}, {F4, B4}, {E4, G4},
        {C5, E5}, {C5, F5}, {E5, G5}, {B4, D5}, {F4, A4}, {E4, G4}, {F4, B4},
    };
    std::vector<Note> notes;
    std::uint32_t tick = 0;
    for (const auto& [lower, upper] : dyads) {
        notes.push_back({tick, half, lower});
        notes.push_back({tick, half, upper});
        tick += half;
    }
    append(notes, {{tick, half, C4}, {tick, half, E4}, {tick, half, G4}});
    append(notes, line(0, {{C3, bar}}));
    append(notes, line(3 * bar, {{G3, half}, {C3, half}}));
    append(notes, line(7 * bar, {{G3, half}, {C3, half}}));
    return notes;
}

// A fixed linear congruential sequence, so the benchmark files are the same on every run.
class FixedSequence {
public:
    int next(int range) {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) % static_cast<std::uint32_t>(range));
    }

private:
    std::uint32_t state_ = 20240601u;
};

}  // namespace

MidiFileWriter demo_tune() {
    return demo_tune_in_key(0, false);
}

MidiFileWriter demo_tune_in_key(int semitones, bool drums) {
    auto moved = [semitones](std::vector<Note> notes) {
        for (Note& note : notes) {
            note.pitch += semitones;
        }
        return notes;
    };
    MidiFileWriter file(1, ticks_per_quarter);
    MidiTrackWriter& conductor = file.add_track();
    conductor.meta(0, 0x03, "小星星");
    conductor.tempo(0, 428571);        // 140 BPM
    conductor.tempo(7 * bar, 500000);  // 120 BPM: the last bar slows down
    conductor.tempo(half, 600000);     // 100 BPM for the final chord

    MidiTrackWriter& melody = file.add_track();
    melody.meta(0, 0x03, "旋律");
    melody.program_change(0, 0, 0);
    write_notes(melody, 0, 96, moved(demo_melody()));

    MidiTrackWriter& accompaniment = file.add_track();
    accompaniment.meta(0, 0x03, "伴奏");
    accompaniment.program_change(0, 1, 0);
    write_notes(accompaniment, 1, 64, moved(demo_accompaniment()));

    MidiTrackWriter& doubling = file.add_track();
    doubling.meta(0, 0x03, "高八度");
    write_notes(doubling, 0, 80, moved({{7 * bar + half, half, C6}}));

    if (drums) {
        // General MIDI percussion: 36 bass drum, 38 snare, 42 closed hi-hat.
        constexpr int bass_drum = 36, snare = 38, hi_hat = 42;
        std::vector<Note> kit;
        for (std::uint32_t beat = 0; beat < 8 * 4; ++beat) {
            std::uint32_t tick = beat * quarter;
            kit.push_back({tick, eighth, hi_hat});
            kit.push_back({tick, eighth, beat % 2 == 0 ? bass_drum : snare});
        }
        MidiTrackWriter& percussion = file.add_track();
        percussion.meta(0, 0x03, "鼓");
        write_notes(percussion, 9, 100, kit);
    }
    return file;
}

MidiFileWriter throughput_file(int note_messages, int tracks) {
    MidiFileWriter file(1, ticks_per_quarter);
    FixedSequence random;
    const int notes_per_track = note_messages / 2 / tracks;
    for (int t = 0; t < tracks; ++t) {
        MidiTrackWriter& track = file.add_track();
        if (t == 0) {
            track.tempo(0, 500000);
        }
        // Tracks start a few ticks apart and keep a common grid, so many events share a tick.
        std::uint32_t wait = static_cast<std::uint32_t>(t % 4) * 5;
        for (int n = 0; n < notes_per_track; ++n) {
            const int pitch = 36 + random.next(60);
            const std::uint32_t length = 30 + static_cast<std::uint32_t>(random.next(4)) * 30;
            track.note_on(wait, t % 16, pitch, 64 + random.next(64));
            track.note_off(length, t % 16, pitch);
            wait = 120 - length;
        }
    }
    return file;
}

MidiFileWriter timing_file(int seconds, int interval_ms) {
    // 480 ticks a quarter at 480000 µs a quarter: one tick is one millisecond.
    MidiFileWriter file(0, ticks_per_quarter);
    MidiTrackWriter& track = file.add_track();
    track.tempo(0, 480000);
    const int white_keys[] = {C4, D4, E4, F4, G4, A4, B4, C5, D5, E5, F5, G5, A5, B5, C6};
    const auto held = static_cast<std::uint32_t>(interval_ms / 2);
    const int notes = seconds * 1000 / interval_ms;
    std::uint32_t wait = 0;
    for (int n = 0; n < notes; ++n) {
        const int pitch = white_keys[n % std::size(white_keys)];
        track.note_on(wait, 0, pitch, 80);
        track.note_off(held, 0, pitch);
        wait = static_cast<std::uint32_t>(interval_ms) - held;
    }
    return file;
}

std::vector<std::pair<std::string, MidiFileWriter>> fuzz_seeds() {
    std::vector<std::pair<std::string, MidiFileWriter>> seeds;

    MidiFileWriter single(0, 96);
    single.add_track().note_on(0, 0, C4, 100).note_on(96, 0, C4, 0).event(0, {0xE0, 0x00, 0x40});
    seeds.emplace_back("format0_running_status.mid", std::move(single));

    MidiFileWriter tempo_map(1, 480);
    tempo_map.add_track().tempo(0, 600000).tempo(480, 300000);
    tempo_map.add_track()
        .note_on(0, 0, G4, 90)
        .event(0, {0xF0, 0x03, 0x7E, 0x09, 0xF7})
        .event(240, {E4, 90})
        .meta(0, 0x01, "text")
        .event(240, {G4, 0});
    seeds.emplace_back("format1_tempo_sysex.mid", std::move(tempo_map));

    MidiFileWriter sequences(2, 120);
    sequences.add_track().note_on(0, 0, C5, 80).note_off(120, 0, C5);
    sequences.add_track().tempo(0, 250000).note_on(0, 0, D5, 80).note_off(120, 0, D5);
    seeds.emplace_back("format2_sequences.mid", std::move(sequences));

    MidiFileWriter smpte(0, 0xE728);  // -25 frames a second, 40 ticks a frame
    smpte.add_track().note_on(0, 9, 36, 100).note_off(40, 9, 36).program_change(0, 9, 1);
    seeds.emplace_back("smpte_division.mid", std::move(smpte));
    return seeds;
}

}  // namespace velmora
