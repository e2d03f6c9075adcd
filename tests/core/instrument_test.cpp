#include "velmora/core/play/instrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "default_settings.h"
#include "recording_key_sink.h"
#include "smf_bytes.h"
#include "velmora/core/settings/settings.h"

namespace velmora {
namespace {

class InstrumentTest : public ::testing::Test {
protected:
    void SetUp() override { testing::use_default_settings(); }
    void set(const std::string& name, int value) { configure[name] = value; }
};

// The notes `count` of which, from C upward, lie in octave `octave`.
std::vector<int> octave_notes(int octave, int count) {
    std::vector<int> notes;
    for (int i = 0; i < count; ++i) {
        notes.push_back(12 * (octave + 1) + i % 12);
    }
    return notes;
}

// A track chunk of note-ons (or note-offs) of `notes`, all at tick 0.
std::string note_ons(const std::vector<int>& notes, int velocity = 64) {
    std::vector<std::string> events;
    for (int n : notes) {
        events.push_back(testing::note_on(0, n, velocity));
    }
    return testing::track(events);
}

std::string note_offs(const std::vector<int>& notes) {
    std::vector<std::string> events;
    for (int n : notes) {
        events.push_back(testing::note_off(0, n));
    }
    return testing::track(events);
}

std::string notes_in_octave(int octave, int count) {
    return note_ons(octave_notes(octave, count));
}

// The tracks of a file made of `tracks`, as the reader gives them; the file must outlive them.
MidiFile file_of(const std::vector<std::string>& tracks) {
    const std::string bytes = testing::smf(tracks);
    return MidiFile::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

int base_note_of(const std::vector<std::string>& tracks) {
    return get_base_note(file_of(tracks).tracks());
}

TEST_F(InstrumentTest, NoteMapForBaseOctaveFour) {
    build_note_map(4);
    const std::vector<std::pair<int, char>> expected = {
        {60, 'z'}, {62, 'x'}, {64, 'c'}, {65, 'v'}, {67, 'b'}, {69, 'n'}, {71, 'm'},
        {72, 'a'}, {74, 's'}, {76, 'd'}, {77, 'f'}, {79, 'g'}, {81, 'h'}, {83, 'j'},
        {84, 'q'}, {86, 'w'}, {88, 'e'}, {89, 'r'}, {91, 't'}, {93, 'y'}, {95, 'u'}};
    EXPECT_EQ((std::vector<std::pair<int, char>>(note_map.begin(), note_map.end())), expected);
    EXPECT_EQ(vk.at('z'), 0x2C);
    EXPECT_EQ(vk.at('a'), 0x1E);
    EXPECT_EQ(vk.at('u'), 0x16);
}

TEST_F(InstrumentTest, OctaveAnalysis) {
    EXPECT_EQ(get_base_note({}), 0);
    EXPECT_EQ(base_note_of({notes_in_octave(4, 10)}), 2);
    EXPECT_EQ(base_note_of({notes_in_octave(3, 10), notes_in_octave(4, 50), notes_in_octave(5, 40),
                            notes_in_octave(6, 5)}),
              3);
    EXPECT_EQ(base_note_of({notes_in_octave(0, 1), notes_in_octave(8, 1)}), 0);
    // A note-on with velocity 0 counts; a note-off does not.
    EXPECT_EQ(base_note_of({note_ons({60, 62}, 0), note_offs(octave_notes(7, 20))}), 2);
}

TEST_F(InstrumentTest, NotesOutsideEveryOctaveAreLeftOutOfTheCount) {
    // 11 and 120 are valid notes below C0 and above B8; they must not fail the analysis.
    EXPECT_EQ(base_note_of({note_ons({11, 120, 0, 127}), notes_in_octave(4, 3)}), 2);
    build_note_map(2);
    EXPECT_EQ(get_note(11), std::vector<int>{47});  // folded up like any other note
}

TEST_F(InstrumentTest, ChooseBaseNoteTakesAFixedSettingAsItIs) {
    const MidiFile file = file_of({notes_in_octave(4, 10)});
    EXPECT_EQ(choose_base_note(file.note_on_counts(), {}, -1), 2);
    EXPECT_EQ(choose_base_note(file.note_on_counts(), {}, 10), 10);
}

struct FitCase {
    int note;
    int option;  // the value given to the setting under test
    std::vector<int> fitted;
};

TEST_F(InstrumentTest, BlackKeysByBandEntry) {
    const std::pair<int, const char*> bands[] = {{61, "black_key_1"},
                                                 {66, "black_key_1"},
                                                 {70, "black_key_1"},
                                                 {78, "black_key_2"},
                                                 {94, "black_key_3"}};
    const std::vector<std::vector<int>> expected[] = {{{61}, {60}, {62}, {60, 62}},
                                                      {{66}, {65}, {67}, {65, 67}},
                                                      {{70}, {69}, {71}, {69, 71}},
                                                      {{78}, {77}, {79}, {77, 79}},
                                                      {{94}, {93}, {95}, {93, 95}}};
    build_note_map(4);
    for (std::size_t b = 0; b < std::size(bands); ++b) {
        for (int option = 0; option <= 3; ++option) {
            set(bands[b].second, option);
            EXPECT_EQ(get_note(bands[b].first), expected[b][static_cast<std::size_t>(option)])
                << "note " << bands[b].first << " option " << option;
        }
        set(bands[b].second, 0);
    }
    // Values outside the options: 0 or less leaves the note, above 1 (not 3) goes up.
    set("black_key_2", -5);
    EXPECT_EQ(get_note(78), std::vector<int>{78});
    set("black_key_2", 7);
    EXPECT_EQ(get_note(78), std::vector<int>{79});
}

TEST_F(InstrumentTest, FoldingByLimit) {
    const FitCase cases[] = {
        {0, 0, {0}},     {0, 1, {12}},    {0, 2, {60}},   {37, 0, {37}},     {37, 1, {49}},
        {37, 2, {61}},   {40, 0, {40}},   {40, 1, {52}},  {40, 2, {64}},     {50, 0, {50}},
        {50, 1, {62}},   {50, 2, {62}},   {97, 0, {97}},  {97, 1, {84, 86}}, {97, 2, {84, 86}},
        {98, 0, {98}},   {98, 1, {86}},   {98, 2, {86}},  {100, 0, {100}},   {100, 1, {88}},
        {100, 2, {88}},  {110, 0, {110}}, {110, 1, {98}}, {110, 2, {86}},    {127, 0, {127}},
        {127, 1, {115}}, {127, 2, {91}},
    };
    build_note_map(4);
    for (const FitCase& c : cases) {
        set("below_limit", c.option);
        set("above_limit", c.option);
        EXPECT_EQ(get_note(c.note), c.fitted) << "note " << c.note << " limit " << c.option;
    }
}

TEST_F(InstrumentTest, WhiteNotesInsideStayWhateverTheBlackKeySettings) {
    build_note_map(4);
    for (int value : {0, 1, 2, 3}) {
        set("black_key_1", value);
        set("black_key_2", value);
        set("black_key_3", value);
        for (const auto& [n, letter] : note_map) {
            EXPECT_EQ(get_note(n), std::vector<int>{n});
        }
    }
}

TEST_F(InstrumentTest, BaseOctaveAboveEveryMidiNote) {
    set("lowest_pitch_name", 10);
    build_note_map(choose_base_note(NoteOnCounts{}, {}, configure_value("lowest_pitch_name")));
    EXPECT_EQ(note_map.begin()->first, 132);
    EXPECT_EQ(note_map.rbegin()->first, 167);
    EXPECT_EQ(get_note(60), std::vector<int>{132});
    EXPECT_EQ(get_note(61), std::vector<int>{133});  // black_key_1 default 0: no key
    set("black_key_1", 3);
    EXPECT_EQ(get_note(61), (std::vector<int>{132, 134}));
    set("below_limit", 0);
    EXPECT_EQ(get_note(60), std::vector<int>{60});
}

TEST_F(InstrumentTest, KeyEventsAreOneCallEachAndKeepTheHeldSet) {
    testing::RecordingKeySink sink;
    release_key(0x2C);  // not held: still a key-up
    EXPECT_TRUE(pressed_key.empty());
    press_key(0x2C);
    press_key(0x2C);  // held: another key-down
    EXPECT_EQ(pressed_key, std::set<std::uint16_t>{0x2C});
    release_key(0x2C);
    EXPECT_TRUE(pressed_key.empty());
    const std::vector<testing::KeyEvent> expected = {
        {0x2C, false}, {0x2C, true}, {0x2C, true}, {0x2C, false}};
    EXPECT_EQ(sink.events(), expected);
    EXPECT_EQ(sink.malformed_calls(), 0);
}

}  // namespace
}  // namespace velmora
