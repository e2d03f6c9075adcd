/*
 * Checks MidiFile by building MIDI byte streams in memory, parsing them, and comparing what comes
 * back: tracks, names, tempo changes, note-on counts and due times. Byte streams are built from
 * header and track chunks joined with operator+, and parse hands them to MidiFile::parse. Play
 * order is read by draining a PlayOrder taken from play_order(). The schedule helper does this
 * once per call, so the (track, index) view and the seconds view are separate passes. Malformed
 * input must raise MidiFileError whose message starts with a fixed prefix, a place and a byte
 * offset. A fixture runs MidiFile::open against real files in a per-test temporary folder.
 */
#include "velmora/core/midi/midi_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "generated_files.h"
#include "midi_writer.h"
#include "velmora/core/play/instrument.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the left operand by value and appends the right one, so a chain such as a + b + c builds a
// new buffer from left to right and leaves named inputs like `first` or `quarter_note` unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    return header_chunk(format, tracks, division);
}

// An MTrk chunk around `events`; its 8 bytes of header put the first event 8 bytes on.
Bytes track(const Bytes& events) {
    return midi_chunk("MTrk", events);
}

// Delta 0, then meta type 0x2F with length 0. The parser keeps it as a meta message, so it adds
// one entry to a track's size.
const Bytes end_of_track = {0x00, 0xFF, 0x2F, 0x00};

// Throws MidiFileError on malformed input. An empty vector passes size 0, and the cases below
// expect the empty-file error at offset 0 for it.
MidiFile parse(const Bytes& bytes) {
    return MidiFile::parse(bytes.data(), bytes.size());
}

// The message type's name, for comparisons that print.
std::string_view type_name(MessageType type) {
    switch (type) {
        case MessageType::note_off:
            return "note_off";
        case MessageType::note_on:
            return "note_on";
        case MessageType::polytouch:
            return "polytouch";
        case MessageType::control_change:
            return "control_change";
        case MessageType::program_change:
            return "program_change";
        case MessageType::aftertouch:
            return "aftertouch";
        case MessageType::pitchwheel:
            return "pitchwheel";
        case MessageType::sysex:
            return "sysex";
        case MessageType::meta:
            return "meta";
    }
    // Reached only for a value outside the listed enumerators, which the switch does not cover; it
    // answers "meta".
    return "meta";
}

// The whole play order at once.
std::vector<ScheduledMessage> schedule(const MidiFile& file) {
    // Each call walks a fresh PlayOrder, so callers that call schedule twice traverse the file
    // twice.
    std::vector<ScheduledMessage> order;
    PlayOrder play = file.play_order();
    ScheduledMessage due{};
    // next fills `due` and returns false once nothing is left. Meta events never come out, as the
    // running-status test shows.
    while (play.next(due)) {
        order.push_back(due);
    }
    return order;
}

// (track, index) of every scheduled message, in play order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> play_order(const MidiFile& file) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
    for (const ScheduledMessage& at : schedule(file)) {
        order.emplace_back(at.track, at.index);
    }
    return order;
}

std::vector<double> due_seconds(const MidiFile& file) {
    std::vector<double> seconds;
    for (const ScheduledMessage& at : schedule(file)) {
        seconds.push_back(at.seconds);
    }
    return seconds;
}

// Status 0x90 from the first note survives a text meta event and a sysex. The bare data bytes 0x3E
// 0x40 and 0x40 0x00 therefore still decode as note_on. The play order lists indices 0, 2, 3 and
// 4; index 1 (the text) and index 5 (end of track) are meta and are skipped.
TEST(MidiFileTest, RunningStatusHoldsAcrossMetaAndSysexEvents) {
    const MidiFile file =
        parse(header(0, 1, 96) + track(Bytes{
                                           0x00, 0x90, 0x3C, 0x40,        // note_on C4
                                           0x00, 0xFF, 0x01, 0x01, 0x41,  // text "A"
                                           0x00, 0x3E, 0x40,              // running: note_on D4
                                           0x00, 0xF0, 0x02, 0x7E, 0xF7,  // sysex
                                           0x00, 0x40, 0x00,              // running: E4, vel 0
                                       } +
                                       end_of_track));
    ASSERT_EQ(file.tracks().size(), 1u);
    std::vector<std::string_view> types;
    for (const MidiMessage& message : file.tracks()[0]) {
        types.push_back(type_name(message.type));
    }
    EXPECT_EQ(types, (std::vector<std::string_view>{"note_on", "meta", "note_on", "sysex",
                                                    "note_on", "meta"}));
    // Index 2 is the running-status D4 (0x3E = 62); index 4 is E4 (0x40 = 64), with velocity 0 and
    // still typed note_on.
    EXPECT_EQ(file.tracks()[0][2].note(), 62);
    EXPECT_EQ(file.tracks()[0][4].note(), 64);
    EXPECT_EQ(file.tracks()[0][4].velocity(), 0);  // stays a note_on
    // Meta events are not handed over; sysex and channel messages are.
    EXPECT_EQ(play_order(file), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                    {0, 0}, {0, 2}, {0, 3}, {0, 4}}));
}

// As these checks read it, the layout is by_channel[channel][velocity nonzero ? 1 : 0][note]. The
// running C4 with velocity 0 lands in [0][0][60] rather than being dropped. Note_off and polytouch
// are not counted, which leaves five note_ons. Status 0x99 gives channel index 9. In the second
// track, running status 0x91 puts note 0x7F = 127 on channel 1.
TEST(MidiFileTest, NoteOnsAreCountedByNoteAsTheTracksAreRead) {
    const MidiFile file = parse(header(1, 2, 96) +
                                track(Bytes{
                                          0x00, 0x90, 0x3C, 0x40,  // note_on C4
                                          0x00, 0x3C, 0x00,        // running: C4, vel 0
                                          0x00, 0x80, 0x3C, 0x40,  // note_off: not counted
                                          0x00, 0x99, 0x24, 0x64,  // channel 10: C2
                                          0x00, 0xA0, 0x3C, 0x40,  // polytouch: not counted
                                      } +
                                      end_of_track) +
                                track(Bytes{
                                          0x00, 0x91, 0x3C, 0x01,  // channel 2: C4
                                          0x00, 0x7F, 0x7F,        // running: G9, vel 127
                                      } +
                                      end_of_track));
    const NoteOnCounts& counts = file.note_on_counts();
    EXPECT_EQ(counts.by_channel[0][1][60], 1u);
    EXPECT_EQ(counts.by_channel[1][1][60], 1u);
    EXPECT_EQ(counts.by_channel[0][0][60], 1u);
    EXPECT_EQ(counts.by_channel[9][1][36], 1u);
    EXPECT_EQ(counts.by_channel[1][1][127], 1u);
    std::uint64_t total = 0;
    for (const auto& by_velocity : counts.by_channel) {
        for (const auto& by_note : by_velocity) {
            for (std::uint64_t count : by_note) {
                total += count;
            }
        }
    }
    EXPECT_EQ(total, 5u);
    // Counts gathered while parsing must equal a separate count_note_ons pass over the finished
    // tracks.
    EXPECT_TRUE(counts == count_note_ons(file.tracks()));
}

TEST(MidiFileTest, EachTrackKeepsTheTextOfItsFirstTrackNameEvent) {
    const MidiFile file = parse(
        header(1, 4, 96) +
        track(Bytes{0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd',  // the name
                    0x00, 0x90, 0x3C, 0x40,                      // a note
                    0x00, 0xFF, 0x03, 0x02, 'N', 'o'} +          // a second name: not its own
              end_of_track) +
        track(Bytes{0x00, 0xFF, 0x01, 0x04, 'T', 'e', 'x', 't'} + end_of_track) +  // text only
        track(Bytes{0x60, 0x90, 0x3C, 0x40,                                        // a note first
                    0x00, 0xFF, 0x03, 0x03, 0xC4, 0xE3, 0x00} +  // bytes as they stand
              end_of_track) +
        track(Bytes{0x00, 0xFF, 0x03, 0x00} + end_of_track));  // an empty name
    // Track 0 keeps "Lead" even though a second name follows. Track 1 has only a text event (type
    // 0x01), so its name is empty. Track 2's name comes after a note at tick 0x60 and is still
    // taken, its bytes unchanged, embedded zero byte included; hence the three-argument string.
    // Track 3's zero-length name gives the same empty string as no name.
    EXPECT_EQ(file.track_name(0), "Lead");
    EXPECT_EQ(file.track_name(1), "");
    EXPECT_EQ(file.track_name(2), std::string("\xC4\xE3\0", 3));
    EXPECT_EQ(file.track_name(3), "");
    // The name events stay meta messages of their tracks, as other meta events do.
    EXPECT_EQ(file.tracks()[0].size(), 4u);
    EXPECT_EQ(file.tracks()[0][0].type, MessageType::meta);
    EXPECT_EQ(file.tracks()[0][0].data1, 0x03);
}

TEST(MidiFileTest, ChannelMessagesCarryTheirDataBytes) {
    const MidiFile file =
        parse(header(0, 1, 96) + track(Bytes{
                                           0x00, 0x83, 0x3C, 0x10,  // note_off ch 3
                                           0x00, 0xA1, 0x3C, 0x20,  // polytouch ch 1
                                           0x00, 0xB2, 0x07, 0x64,  // control ch 2
                                           0x00, 0xC4, 0x05,        // program ch 4
                                           0x00, 0xD5, 0x30,        // aftertouch ch 5
                                           0x00, 0x11,              // running status D5: aftertouch
                                           0x00, 0xEF, 0x01, 0x40,  // pitchwheel ch 15
                                       } +
                                       end_of_track));
    struct Expected {
        std::string_view type;
        int channel, data1, data2;
    };
    // The channel is the status byte's low nibble as is: 0x83 gives 3 and 0xEF gives 15. Program
    // change and aftertouch have one data byte and leave data2 at 0, and 0x64 is 100. After 0xD5,
    // the lone byte 0x11 is read under running status as another aftertouch.
    const Expected expected[] = {
        {"note_off", 3, 0x3C, 0x10}, {"polytouch", 1, 0x3C, 0x20}, {"control_change", 2, 7, 100},
        {"program_change", 4, 5, 0}, {"aftertouch", 5, 0x30, 0},   {"aftertouch", 5, 0x11, 0},
        {"pitchwheel", 15, 1, 0x40},
    };
    // The one extra message is the end-of-track meta.
    ASSERT_EQ(file.tracks()[0].size(), std::size(expected) + 1);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const MidiMessage& message = file.tracks()[0][i];
        EXPECT_EQ(type_name(message.type), expected[i].type) << i;
        EXPECT_EQ(message.channel, expected[i].channel) << i;
        EXPECT_EQ(message.data1, expected[i].data1) << i;
        EXPECT_EQ(message.data2, expected[i].data2) << i;
    }
}

// 0x83 0x60 is (3 << 7) + 0x60 = 480 ticks, and 0x87 0x40 is (7 << 7) + 0x40 = 960. The tempo
// bytes 0x03D090 are 250000 µs. Track 1's change at tick 960 retimes track 0 from that tick. With
// division 480, ticks 480 and 960 fall at 0.5 s and 1.0 s under 500000 µs. The next 480 ticks take
// 0.25 s, giving 1.25. The tempo meta itself is not scheduled, so there are four due times.
TEST(MidiFileTest, TempoChangeInAnyTrackTimesEveryTrackFromItsTick) {
    const MidiFile file =
        parse(header(1, 2, 480) +
              track(Bytes{
                        0x00, 0x90, 0x3C, 0x40,  // tick 0: note_on
                        0x83, 0x60, 0x3C, 0x00,  // tick 480: note_on
                        0x83, 0x60, 0x3C, 0x40,  // tick 960: note_on
                        0x83, 0x60, 0x3C, 0x00,  // tick 1440: note_on
                    } +
                    end_of_track) +
              track(Bytes{
                        0x87, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // tick 960: 250000 µs
                    } +
                    end_of_track));
    // 480 ticks are 0.5 s at the default 500000 µs per quarter, then 0.25 s.
    EXPECT_EQ(due_seconds(file), (std::vector<double>{0.0, 0.5, 1.0, 1.25}));
    // The tempo stays with its track, beside the meta event that set it.
    EXPECT_EQ(file.tracks()[1][0].type, MessageType::meta);
    EXPECT_EQ(file.tracks()[1][0].data1, 0x51);
    // tempo_changes(t) lists only the changes read from track t, each with its tick and µs per
    // quarter; track 0 has none.
    ASSERT_EQ(file.tempo_changes(1).size(), 1u);
    EXPECT_EQ(file.tempo_changes(1)[0].tick, 960u);
    EXPECT_EQ(file.tempo_changes(1)[0].us_per_quarter, 250000u);
    EXPECT_TRUE(file.tempo_changes(0).empty());
}

// Both tracks set a tempo at tick 480, and the second track's 250000 applies, so ticks 480 to 960
// take 0.25 s (0.5 to 0.75). Track 0's 0x1E8480 = 2000000 µs at tick 960 then makes the last 480
// ticks last 2 s, ending at 2.75. Track 0's 0x0F4240 = 1000000 change is overridden at its own
// tick and times nothing.
TEST(MidiFileTest, TempoChangesOfSeveralTracksTakeTurnsByTickAndTheLaterTrackWinsATie) {
    const MidiFile file =
        parse(header(1, 2, 480) +
              track(Bytes{
                        0x00, 0x90, 0x3C, 0x40,                          // tick 0: note_on
                        0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // tick 480: 1000000 µs
                        0x00, 0x3C, 0x40,                                // tick 480: note_on
                        0x83, 0x60, 0xFF, 0x51, 0x03, 0x1E, 0x84, 0x80,  // tick 960: 2000000 µs
                        0x00, 0x3C, 0x40,                                // tick 960: note_on
                        0x83, 0x60, 0x3C, 0x40,                          // tick 1440: note_on
                    } +
                    end_of_track) +
              track(Bytes{
                        0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // tick 480: 250000 µs
                    } +
                    end_of_track));
    // 480 ticks at 500000 µs, at 250000 µs (the second track's, set at the same tick), then at
    // the first track's 2000000 µs.
    EXPECT_EQ(due_seconds(file), (std::vector<double>{0.0, 0.5, 0.75, 2.75}));
    // Track 0 still records both of its changes, including the overridden one.
    ASSERT_EQ(file.tempo_changes(0).size(), 2u);
    EXPECT_EQ(file.tempo_changes(0)[1].tick, 960u);
    EXPECT_EQ(file.tempo_changes(0)[1].us_per_quarter, 2000000u);
}

// The first track's events fall at ticks 10, 10 (delta 0) and 20; the second's at 10, 15 and 20.
// At equal ticks the lower track index comes first, and within a track file order holds. That
// gives (0,0), (0,1), (1,0) at tick 10, then (1,1) at 15, then (0,2), (1,2) at 20.
TEST(MidiFileTest, SimultaneousEventsFollowTrackOrderThenFileOrder) {
    const Bytes first = track(Bytes{
                                  0x0A, 0x90, 0x3C, 0x40,  // tick 10
                                  0x00, 0x3E, 0x40,        // tick 10
                                  0x0A, 0x40, 0x40,        // tick 20
                              } +
                              end_of_track);
    const Bytes second = track(Bytes{
                                   0x0A, 0x91, 0x30, 0x40,  // tick 10
                                   0x05, 0x32, 0x40,        // tick 15
                                   0x05, 0x34, 0x40,        // tick 20
                               } +
                               end_of_track);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0, 0}, {0, 1}, {1, 0},
                                                                           {1, 1}, {0, 2}, {1, 2}};
    // Format 0 with more than one track is read like format 1.
    for (std::uint8_t format : {0, 1}) {
        // The unary + prints the uint8_t format as a number, not as a character.
        EXPECT_EQ(play_order(parse(header(format, 2, 96) + first + second)), expected) << +format;
    }
}

TEST(MidiFileTest, Format2PlaysEachTrackAfterThePreviousOneAtTheDefaultTempo) {
    const MidiFile file =
        parse(header(2, 3, 480) +
              track(Bytes{
                        0x00, 0x90, 0x3C, 0x40,        // tick 0: note_on
                        0x83, 0x60, 0x80, 0x3C, 0x40,  // tick 480: note_off
                    } +
                    end_of_track) +
              track(Bytes{
                        0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // 250000 µs per quarter
                        0x00, 0x90, 0x3E, 0x40,                    // tick 0
                        0x83, 0x60, 0x3E, 0x00,                    // tick 480
                    } +
                    end_of_track) +
              track(Bytes{
                        0x83, 0x60, 0x90, 0x40, 0x40,  // tick 480
                    } +
                    end_of_track));
    // Each track starts when the previous one ends, in seconds, and each begins at the default
    // 500000 µs per quarter. Track 0 ends at tick 480, which is 0.5 s. Track 1 sets 250000 µs, so
    // its notes fall at 0.5 and 0.75, and it ends at 0.75. Track 2 is back at the default, so its
    // note 0x40 at tick 480 comes 0.5 s later, at 1.25. The five values include track 0's
    // note_off.
    EXPECT_EQ(due_seconds(file), (std::vector<double>{0.0, 0.5, 0.5, 0.75, 1.25}));
    EXPECT_EQ(file.format(), 2);
}

TEST(MidiFileTest, Format2TempoChangesHoldUntilTheirTrackEnds) {
    const Bytes quarter_note = {0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40};
    struct Case {
        const char* what;
        Bytes first;
        std::vector<double> seconds;
    };
    // Case one: 960 ticks at 250000 µs take 0.5 s with nothing scheduled, so the quarter note
    // starts at 0.5, and its note_off at 1.0 is timed at the default tempo again. Case two: the
    // first track ends at tick 480, where it sets 1000000 µs, which does not carry over. Case
    // three: track(Bytes{}) holds no events, not even end of track, and adds no time.
    const Case cases[] = {
        {"a track of tempo events only times the track after it",
         Bytes{
             0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // tick 0: 250000 µs per quarter
             0x87, 0x40, 0xFF, 0x2F, 0x00,              // tick 960: end of track
         },
         {0.5, 1.0}},
        {"a tempo event at a track's last tick does not reach the next track",
         Bytes{
             0x00, 0x90, 0x3C, 0x40,                    // tick 0: note_on
             0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42,  // tick 480: 1000000 µs per quarter
             0x40,                                      //
             0x00, 0xFF, 0x2F, 0x00,                    // tick 480: end of track
         },
         {0.0, 0.5, 1.0}},
        {"an empty track takes no time", Bytes{}, {0.0, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MidiFile file =
            parse(header(2, 2, 480) + track(c.first) + track(quarter_note + end_of_track));
        EXPECT_EQ(due_seconds(file), c.seconds);
    }
}

TEST(MidiFileTest, SmpteDivisionCountsFramesAndIgnoresTempo) {
    struct Case {
        std::uint16_t division;
        std::uint8_t delta_high, delta_low;  // a two-byte delta time
        double seconds;
    };
    // The division's high byte is a negative frames-per-second count as a signed byte; the low
    // byte is ticks per frame. 0xE7 is -25 and 0x28 is 40, giving 1000 ticks a second, and 0x87
    // 0x68 = 7·128 + 104 = 1000, so 1.0 s despite the 250000 µs tempo. 0xE8/0x50 give 24·80 = 1920
    // = 0x8F 0x00. 0xE2/0x64 give 30·100 = 3000 = 0x97 0x38.
    const Case cases[] = {
        {0xE728, 0x87, 0x68, 1.0},    // -25 fps × 40 ticks: tick 1000
        {0xE850, 0x8F, 0x00, 1.0},    // -24 fps × 80 ticks: tick 1920
        {0xE264, 0x97, 0x38, 1.0},    // -30 fps × 100 ticks: tick 3000
        {0xE364, 0x97, 0x38, 1.001},  // -29 is 29.97 fps × 100 ticks: tick 3000
    };
    for (const Case& c : cases) {
        const MidiFile file = parse(header(0, 1, c.division) + track(Bytes{
                                                                         0x00,
                                                                         0xFF,
                                                                         0x51,
                                                                         0x03,
                                                                         0x03,
                                                                         0xD0,
                                                                         0x90,  // tempo
                                                                         c.delta_high,
                                                                         c.delta_low,
                                                                         0x90,
                                                                         0x3C,
                                                                         0x40,
                                                                     } +
                                                                     end_of_track));
        // Only the note_on is scheduled; the tempo is a meta event.
        ASSERT_EQ(schedule(file).size(), 1u);
        EXPECT_DOUBLE_EQ(schedule(file)[0].seconds, c.seconds) << std::hex << c.division;
    }
}

TEST(MidiFileTest, ToleratedDeviationsStillRead) {
    const Bytes note = {0x00, 0x90, 0x3C, 0x40};
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t tracks, scheduled;
    };
    // A chunk with an unknown four-byte id is skipped by its declared length: two payload bytes
    // here, zero for the second one. A header length of 8 still yields format 0, one track and 96
    // ticks, and the two extra bytes are passed over. A track without end of track still yields
    // its note. Bytes after end of track, inside the chunk or after the last chunk, are ignored. A
    // header declaring zero tracks reads as empty.
    const Case cases[] = {
        {"unknown chunks before and between tracks",
         header(1, 2, 96) +
             Bytes{0x58, 0x46, 0x49, 0x48, 0x00, 0x00, 0x00, 0x02, 0x90, 0x3C} +  // XFIH, 2 bytes
             track(note + end_of_track) +
             Bytes{0x4A, 0x55, 0x4E, 0x4B, 0x00, 0x00, 0x00, 0x00} +  // JUNK, 0 bytes
             track(note + end_of_track),
         2, 2},
        {"header longer than 6 bytes",
         Bytes{0x4D, 0x54, 0x68, 0x64,              // MThd
               0x00, 0x00, 0x00, 0x08,              // header length 8
               0x00, 0x00, 0x00, 0x01, 0x00, 0x60,  // format 0, 1 track, 96 ticks
               0xAB, 0xCD} +                        // 2 further bytes
             track(note + end_of_track),
         1, 1},
        {"no end-of-track event", header(0, 1, 96) + track(note), 1, 1},
        {"bytes after end-of-track", header(0, 1, 96) + track(note + end_of_track + Bytes{0x12}), 1,
         1},
        {"bytes after the last track", header(0, 1, 96) + track(note) + Bytes{0x00, 0x01}, 1, 1},
        {"no tracks", header(1, 0, 96), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MidiFile file = parse(c.bytes);
        EXPECT_EQ(file.tracks().size(), c.tracks);
        EXPECT_EQ(schedule(file).size(), c.scheduled);
    }
}

// The file header is 14 bytes, so the first chunk header is at 0xE and the first event at 0x16.
// rfind(prefix, 0) == 0 is a starts-with check: the message must begin with the prefix plus the
// expected text and may continue after it.
TEST(MidiFileTest, MalformedFilesSayWhatIsWrongAndWhere) {
    struct Case {
        Bytes bytes;
        std::string where_and_what;  // after "MIDI 文件格式错误："
    };
    // A track's first event is at offset 0x16: 14 bytes of header, 8 of chunk header.
    Bytes too_long_track;
    // Seventeen events, each a delta of 2^28 - 1 followed by an empty text meta (FF 01 00), seven
    // bytes apiece. Sixteen deltas reach 2^32 - 16 ticks and the seventeenth passes 2^32. It
    // begins at 0x16 + 16·7 = 0x86, the offset the last case expects.
    for (int i = 0; i < 17; ++i) {
        too_long_track = too_long_track + Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00};
    }
    // Header offsets: "MThd" plus two bytes stops at 0x4, where the length field starts. A
    // declared length of 6 with two bytes stops at 0x8. A length of 4 is rejected at 0x4. The
    // format sits at 0x8 and the division at 0xC, and 0xE700 has zero ticks per frame. The missing
    // second track is placed at 0x1A, which is 0xE plus 8 header bytes plus 4 bytes of end of
    // track.
    const Case cases[] = {
        {{}, "文件头（字节偏移 0x0）：文件是空的"},
        {{0x52, 0x49, 0x46, 0x46, 0x00, 0x00, 0x00, 0x06},
         "文件头（字节偏移 0x0）：文件开头不是 MThd"},
        {{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00}, "文件头（字节偏移 0x4）：文件头不完整"},
        {{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01},
         "文件头（字节偏移 0x8）：文件头不完整"},
        {{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01},
         "文件头（字节偏移 0x4）：文件头长度为 4 字节"},
        {header(3, 1, 96), "文件头（字节偏移 0x8）：不支持的格式 3"},
        {header(0, 1, 0), "文件头（字节偏移 0xC）：时间分辨率为 0"},
        {header(0, 1, 0xE700), "文件头（字节偏移 0xC）：SMPTE 时间分辨率的每帧时钟数为 0"},
        {header(1, 2, 96) + track(end_of_track),
         "第 2 条音轨（字节偏移 0x1A）：文件头声明了 2 条音轨"},
        {header(0, 1, 96) + Bytes{0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x10, 0x00, 0xFF},
         "第 1 条音轨（字节偏移 0xE）：块长度 16 字节超出文件末尾（其后只有 2 字节）"},
        {header(0, 1, 96) + Bytes{0x4A, 0x55, 0x4E, 0x4B, 0xFF, 0xFF, 0xFF, 0xFF},
         "字节偏移 0xE：块长度 4294967295 字节超出文件末尾"},
        {header(0, 1, 96) + track({0x00, 0x3C, 0x40}),
         "第 1 条音轨（字节偏移 0x17）：没有运行状态的数据字节 0x3C"},
        {header(0, 1, 96) + track({0x00, 0x90, 0x3C, 0x90}),
         "第 1 条音轨（字节偏移 0x19）：数据字节 0x90 不小于 0x80"},
        {header(0, 1, 96) + track({0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 0x3C, 0x40}),
         "第 1 条音轨（字节偏移 0x16）：可变长度数值超过 4 字节"},
        {header(0, 1, 96) + track({0x00, 0x90, 0x3C}), "第 1 条音轨（字节偏移 0x19）：事件不完整"},
        {header(0, 1, 96) + track({0x00, 0xFF, 0x01, 0x05, 0x41}),
         "第 1 条音轨（字节偏移 0x1A）：事件不完整"},
        {header(0, 1, 96) + track({0x00, 0xFF, 0x03, 0x05, 0x41}),
         "第 1 条音轨（字节偏移 0x1A）：事件不完整"},
        {header(0, 1, 96) + track({0x00, 0xF0, 0x83}), "第 1 条音轨（字节偏移 0x19）：事件不完整"},
        {header(0, 1, 96) + track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}),
         "第 1 条音轨（字节偏移 0x19）：速度事件的长度为 2 字节"},
        {header(0, 1, 96) + track({0x00, 0xF4}),
         "第 1 条音轨（字节偏移 0x17）：不支持的状态字节 0xF4"},
        {header(0, 1, 96) + track(too_long_track),
         "第 1 条音轨（字节偏移 0x86）：音轨的累计时间超过"},
    };
    // Event offsets count from a delta at 0x16 and a status byte at 0x17. A data byte with no
    // prior status is reported at 0x17. A status byte in a data slot is reported at 0x19. Text of
    // length 5 with one byte is reported at 0x1A, where its data begins. The sysex length 0x83
    // runs past the end at 0x19. A tempo of length 2 is reported at 0x19, its length byte. An
    // oversize chunk with an unknown id carries no track number.
    for (const Case& c : cases) {
        try {
            parse(c.bytes);
            // A normal return counts as a failure; any exception other than MidiFileError is not
            // caught here and fails the test.
            ADD_FAILURE() << "read without error: " << c.where_and_what;
        } catch (const MidiFileError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("MIDI 文件格式错误：" + c.where_and_what, 0),
                      0u)
                << error.what();
        }
    }
}

// The largest values a file can hold: a delta of 2^28 - 1 ticks (the longest 4-byte number),
// tracks of almost 2^32 ticks, one tick a quarter, and a tempo of 2^24 - 1 µs a quarter. Due
// times then pass 2^53 ticks·µs and format 2 adds the tracks' lengths beyond 32 bits: they
// must stay finite, in order, and close to the exact value.
TEST(MidiFileTest, LargestDeltasAndTempoGiveFiniteDueTimesInOrder) {
    // Division 1 below makes one tick a quarter, so this tempo makes each tick 16777215 µs long.
    const Bytes slowest_tempo = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    const Bytes longest_delta_note = {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40};
    // 15 × 268435455 = 4026531825 ticks, under 2^32 = 4294967296.
    constexpr int deltas_per_track = 15;  // 15 · (2^28 - 1) ticks: just below 2^32
    Bytes events = slowest_tempo;
    for (int k = 0; k < deltas_per_track; ++k) {
        events = events + longest_delta_note;
    }
    const Bytes one_track = track(events + end_of_track);
    const double seconds_per_tick = 16777215 / 1e6;
    const double track_ticks = deltas_per_track * double(0x0FFFFFFF);
    for (std::uint8_t format : {1, 2}) {
        SCOPED_TRACE("format " + std::to_string(format));
        // Three identical tracks: format 1 plays them together, so the last due time is one
        // track's length; format 2 plays them one after another.
        const MidiFile file = parse(header(format, 3, 1) + one_track + one_track + one_track);
        const std::vector<double> seconds = due_seconds(file);
        // Fifteen note_ons per track; the tempo metas are not scheduled.
        ASSERT_EQ(seconds.size(), 3u * deltas_per_track);
        for (std::size_t k = 0; k < seconds.size(); ++k) {
            ASSERT_TRUE(std::isfinite(seconds[k])) << k;
            if (k > 0) {
                ASSERT_GE(seconds[k], seconds[k - 1]) << k;
            }
        }
        // Format 2 plays the third track after the two others, each under its own tempo.
        const double last =
            format == 2 ? 3 * track_ticks * seconds_per_tick : track_ticks * seconds_per_tick;
        EXPECT_NEAR(seconds.back(), last, last * 1e-12);
    }
}

// Every strict prefix of the demo tune's bytes, and every copy with one byte overwritten by 0x00,
// 0x7F, 0x80 or 0xFF, must either parse or throw MidiFileError. Any other exception fails the
// test.
TEST(MidiFileTest, DamagedCopiesOfAFileReadOrFailCleanly) {
    const Bytes good = demo_tune().bytes();
    std::size_t failures = 0;
    auto read_or_fail = [&](const Bytes& bytes) {
        try {
            parse(bytes);
        } catch (const MidiFileError&) {
            ++failures;
        }
    };
    for (std::size_t size = 0; size < good.size(); ++size) {
        read_or_fail(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (std::uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
            Bytes damaged = good;
            damaged[at] = value;
            read_or_fail(damaged);
        }
    }
    // The copies number good.size() prefixes plus 4 × good.size() overwrites, and more failures
    // than bytes are required. Damage must therefore be caught often, not merely survived.
    EXPECT_GT(failures, good.size());
}

class MidiFileOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name includes the current test's name, so each test gets its own directory.
        // remove_all clears anything already there, so create_directories starts from an empty
        // folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("velmora_midi_file_test_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner permissions on locked.mid are restored first because that file is left with no
        // permissions, which could keep remove_all from deleting it. The error_code overloads keep
        // TearDown from throwing when the file or folder is absent.
        std::filesystem::permissions(folder_ / "locked.mid", std::filesystem::perms::owner_all,
                                     ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

    // Returns the MidiFileError text, or "opened" when open succeeds, so a string comparison fails
    // visibly if opening unexpectedly works. Other exception types are not caught.
    std::string open_failure(const std::filesystem::path& path) {
        try {
            MidiFile::open(path);
        } catch (const MidiFileError& error) {
            return error.what();
        }
        return "opened";
    }

    std::filesystem::path folder_;
};

TEST_F(MidiFileOpenTest, ReadsAFileWithAChineseName) {
    // u8path reads the literal as UTF-8, so the Chinese name reaches the filesystem as written on
    // every platform. The demo tune holds four tracks.
    const std::filesystem::path path = folder_ / std::filesystem::u8path("小星星.mid");
    demo_tune().write(path);
    EXPECT_EQ(MidiFile::open(path).tracks().size(), 4u);
}

TEST_F(MidiFileOpenTest, FailuresNameThePath) {
    const std::filesystem::path missing = folder_ / "missing.mid";
    // Each message is a fixed prefix followed by the path's UTF-8 form. A folder gets its own
    // message rather than a read error.
    EXPECT_EQ(open_failure(missing), "找不到 MIDI 文件：" + missing.u8string());
    EXPECT_EQ(open_failure(folder_), "这是文件夹，不是 MIDI 文件：" + folder_.u8string());

    const std::filesystem::path empty = folder_ / "empty.mid";
    // A zero-byte file produces the same text as parsing empty bytes, led by the path and a
    // separator.
    std::ofstream(empty).close();
    EXPECT_EQ(open_failure(empty),
              empty.u8string() + "：MIDI 文件格式错误：文件头（字节偏移 0x0）：文件是空的");

    // A file standing where a folder should be: the system says why.
    const std::filesystem::path below_a_file = empty / "inner.mid";
    const std::string failure = open_failure(below_a_file);
#ifdef _WIN32
    // Windows reports a path that runs through a file as a path not found.
    EXPECT_EQ(failure, "找不到 MIDI 文件：" + below_a_file.u8string());
#else
    // Only the part up to the opening bracket is fixed; the reason that follows comes from the
    // operating system, so a starts-with check is used.
    EXPECT_EQ(failure.rfind("无法读取 MIDI 文件：" + below_a_file.u8string() + "（", 0), 0u)
        << failure;
#endif
}

TEST_F(MidiFileOpenTest, UnreadableFileGivesTheSystemsReason) {
    const std::filesystem::path locked = folder_ / "locked.mid";
    demo_tune().write(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // A user who can still open the file despite perms::none would make the check meaningless, so
    // the test is skipped.
    if (std::ifstream(locked).is_open()) {
        GTEST_SKIP() << "this user reads files without read permission";
    }
    const std::string failure = open_failure(locked);
    EXPECT_EQ(failure.rfind("无法读取 MIDI 文件：" + locked.u8string() + "（", 0), 0u) << failure;
    // Longer than the prefix plus an empty bracket pair, so the brackets must hold a non-empty
    // reason.
    EXPECT_GT(failure.size(), ("无法读取 MIDI 文件：" + locked.u8string() + "（）").size());
}

// The demo that ships in midi/ is what the generator writes, lasts 10 to 15 s, and with the
// default settings exercises octave folding and black keys.
TEST(DemoFileTest, ShipsAsGeneratedAndReachesFoldingAndBlackKeys) {
    // The shipped file is read twice, once through open and once as raw bytes. The raw bytes must
    // equal the generator's output exactly.
    const MidiFile file = MidiFile::open(std::filesystem::u8path(VELMORA_DEMO_FILE));
    std::ifstream in(std::filesystem::u8path(VELMORA_DEMO_FILE), std::ios::binary);
    const Bytes shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(shipped, demo_tune().bytes()) << "regenerate it with velmora_make_midi demo";

    ASSERT_FALSE(schedule(file).empty());
    // The tune's length is taken as the due time of its last scheduled message.
    EXPECT_GE(schedule(file).back().seconds, 10.0);
    EXPECT_LE(schedule(file).back().seconds, 15.0);
    const int base_note = get_base_note(file.tracks());
    EXPECT_EQ(base_note, 4);
    int below_range = 0, black_in_upper_rows = 0;
    for (const ScheduledMessage& at : schedule(file)) {
        const MidiMessage& message = file.message(at);
        if (message.type != MessageType::note_on) {
            continue;
        }
        // Octaves are numbered so that note 60 is octave 4: 60 / 12 - 1 = 4.
        const int octave = message.note() / 12 - 1;
        // Bits 1, 3, 6, 8 and 10 of the mask are set, the sharps counting up from C. Note 61 gives
        // 61 % 12 = 1, bit 1 set, so black; note 60 hits bit 0, which is clear, so white.
        const bool black = (0b010101001010 >> (message.note() % 12)) & 1;
        // below_range counts note_ons in octaves below base_note, which is 4 here.
        // black_in_upper_rows counts black note_ons above that octave, and each count must reach
        // at least 2.
        below_range += octave < base_note;
        black_in_upper_rows += black && octave > base_note;
    }
    EXPECT_GE(below_range, 2);
    EXPECT_GE(black_in_upper_rows, 2);
}

}  // namespace
}  // namespace velmora
