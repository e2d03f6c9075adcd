// The record as read_configure loads it from configure.json and save_configure writes it, and
// what the record read from a file changes in what is played.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform_parts.h"
#include "smf_bytes.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/play_plan.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/settings_file.h"
#include "velmora/core/settings/settings_values.h"
#include "velmora/core/settings/tune_choices.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

// Each test runs in a fresh working folder, where the programs look for configure.json.
class SettingsRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // save_configure replaces the real file as the programs do.
        hand_platform_file_replacement_to_core();
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("velmora-settings-" + std::to_string(random()));
        fs::create_directory(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        configure.clear();
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
        configure.clear();
    }

    static void write_configure_file(const std::string& text) {
        std::ofstream("configure.json", std::ios::binary) << text;
    }
    static std::string configure_file_text() {
        std::ifstream in("configure.json", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static Entries entries() {
        Entries numbers;
        for (const auto& [key, value] : configure) {
            numbers.emplace_back(key, value.number);
        }
        return numbers;
    }

    fs::path folder_;
    fs::path previous_;
};

TEST_F(SettingsRecord, SavedInTheRecordsOrderAndReadBackAsItWas) {
    const Entries record = {{"black_key_3", 1}, {"lowest_pitch_name", -5}, {"below_limit", 0}};
    for (const auto& [key, value] : record) {
        configure[key] = value;
    }
    save_configure();
    EXPECT_EQ(configure_file_text(),
              R"({"black_key_3": 1, "lowest_pitch_name": -5, "below_limit": 0})");

    configure.clear();
    read_configure();
    EXPECT_EQ(entries(), record);

    // A second save replaces the whole file and leaves no temporary file behind.
    configure.clear();
    configure["above_limit"] = 1;
    save_configure();
    EXPECT_EQ(configure_file_text(), R"({"above_limit": 1})");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(SettingsRecord, AnUnusableFileIsASettingsErrorAndLeavesTheRecordEmpty) {
    write_configure_file(R"({"below_limit": 9})");
    EXPECT_THROW(read_configure(), SettingsError);
    EXPECT_TRUE(configure.empty());
    EXPECT_EQ(configure_value("below_limit"), 2);  // what the mapping would use: the default
}

TEST_F(SettingsRecord, ListsAndTextsAreSavedAndReadBackBesideTheNumbers) {
    configure["frame_ms"] = 17;
    configure.set_list("channels", {1, 4});
    configure.set_text("pause_chord", "Ctrl+Shift+P");
    configure.set_list("tracks", {3});
    save_configure();
    EXPECT_EQ(configure_file_text(),
              R"({"frame_ms": 17, "channels": [1, 4], "pause_chord": "Ctrl+Shift+P", )"
              R"("tracks": [3]})");

    const ConfigureRecord saved = configure;
    configure.clear();
    read_configure();
    EXPECT_EQ(configure, saved);
    EXPECT_EQ(configure_list("channels"), (std::vector<int>{1, 4}));
    EXPECT_EQ(configure_list("tracks"), (std::vector<int>{3}));
    EXPECT_EQ(configure_text("pause_chord"), "Ctrl+Shift+P");
    EXPECT_EQ(configure_value("frame_ms"), 17);

    // Absent, a list or a text is nothing and a number is its default.
    configure.clear();
    EXPECT_EQ(configure_list("channels"), std::nullopt);
    EXPECT_EQ(configure_text("pause_chord"), std::nullopt);
    EXPECT_EQ(configure_value("repeat_count"), 1);
    EXPECT_EQ(configure_value("show_progress"), 0);
    EXPECT_EQ(configure_value("live_input"), 0);
    EXPECT_EQ(configure_value("focus_guard"), 0);

    // A number put in place of a list takes the list's place in the record's order.
    ConfigureRecord record = configure_record_from_text(R"({"tracks": [2, 2], "frame_ms": 5})");
    EXPECT_EQ(configure_list(record, "tracks"), (std::vector<int>{2, 2}));
    record["tracks"] = 1;
    EXPECT_EQ(configure_list(record, "tracks"), std::nullopt);
    EXPECT_EQ(velmora::configure_file_text(record), R"({"tracks": 1, "frame_ms": 5})");
}

TEST_F(SettingsRecord, TunesOwnSettingsKeepTheirPlaceAndOrderWhenTheFileIsWrittenAgain) {
    // A byte-order mark is read past and not written back; the name stays in pure ASCII.
    write_configure_file(
        "\xEF\xBB\xBF"
        R"({"below_limit": 1, "tunes": {"b.mid": {"transpose": 3}, )"
        R"("\u5c0f.mid": {"frame_ms": 20, "tracks": [2]}}, "frame_ms": 5})");
    read_configure();
    TuneChoices small = tune_choices(configure, "\xE5\xB0\x8F.mid");
    EXPECT_EQ(small.list("tracks"), (std::vector<int>{2}));
    small["repeat_count"] = 2;
    set_tune_choices(configure, "\xE5\xB0\x8F.mid", small);
    save_configure();
    EXPECT_EQ(
        configure_file_text(),
        R"({"below_limit": 1, "tunes": {"b.mid": {"transpose": 3}, )"
        R"("\u5c0f.mid": {"frame_ms": 20, "tracks": [2], "repeat_count": 2}}, "frame_ms": 5})");

    // A new tune goes after the last; a tune without choices goes, and "tunes" with its last.
    TuneChoices slow;
    slow["speed_percent"] = 50;
    set_tune_choices(configure, "c.mid", slow);
    set_tune_choices(configure, "b.mid", {});
    EXPECT_EQ(velmora::configure_file_text(configure),
              R"({"below_limit": 1, "tunes": {"\u5c0f.mid": {"frame_ms": 20, "tracks": [2], )"
              R"("repeat_count": 2}, "c.mid": {"speed_percent": 50}}, "frame_ms": 5})");
    set_tune_choices(configure, "c.mid", {});
    set_tune_choices(configure, "\xE5\xB0\x8F.mid", {});
    EXPECT_EQ(velmora::configure_file_text(configure), R"({"below_limit": 1, "frame_ms": 5})");
    set_tune_choices(configure, "d.mid", slow);
    EXPECT_EQ(velmora::configure_file_text(configure),
              R"({"below_limit": 1, "frame_ms": 5, "tunes": {"d.mid": {"speed_percent": 50}}})");
    EXPECT_EQ(tune_choices(configure, "e.mid"), TuneChoices{});
}

TEST_F(SettingsRecord, SavingATunesChoicesWritesTheFileFirstAndTheSettingsInForceOnlyThen) {
    configure = configure_record_from_text(R"({"below_limit": 1})");
    TuneChoices slow;
    slow["speed_percent"] = 50;
    save_tune_choices("a.mid", slow);
    EXPECT_EQ(configure_file_text(),
              R"({"below_limit": 1, "tunes": {"a.mid": {"speed_percent": 50}}})");
    EXPECT_EQ(tune_choices(configure, "a.mid"), slow);

    // A file that cannot be written leaves both as they were.
    set_file_replacement(nullptr);
    EXPECT_THROW(save_tune_choices("a.mid", {}), SettingsError);
    EXPECT_EQ(tune_choices(configure, "a.mid"), slow);
    EXPECT_EQ(configure_file_text(),
              R"({"below_limit": 1, "tunes": {"a.mid": {"speed_percent": 50}}})");
}

TEST_F(SettingsRecord, ATunesChoicesTakeThePlaceOfTheSettingsOfTheirNamesForThatTuneAlone) {
    configure = configure_record_from_text(
        R"({"transpose": 1, "tunes": {"a.mid": {"transpose": -2, "tracks": [2], )"
        R"("frame_ms": 17}}, "repeat_count": 3})");
    EXPECT_EQ(tune_name_of("midi/a.mid"), "a.mid");
    EXPECT_EQ(velmora::configure_file_text(configure_for_file("midi/a.mid")),
              R"({"transpose": -2, "repeat_count": 3, "tracks": [2], "frame_ms": 17})");
    EXPECT_EQ(velmora::configure_file_text(configure_for_file("other/b.mid")),
              R"({"transpose": 1, "repeat_count": 3})");

    const PlanSettings own = plan_settings_in_force("midi/a.mid");
    EXPECT_EQ(own.transpose, -2);
    EXPECT_EQ(own.tracks, (std::vector<int>{2}));
    EXPECT_EQ(own.channels, std::nullopt);
    const PlanSettings others = plan_settings_in_force("midi/b.mid");
    EXPECT_EQ(others.transpose, 1);
    EXPECT_EQ(others.tracks, std::nullopt);
}

struct ChordCase {
    std::string text;
    std::vector<std::string> names;  // empty: not a chord
};

TEST(ChordKeyNames, ModifiersAndOneKeyJoinedByPlus) {
    const ChordCase cases[] = {
        {"ctrl+shift+p", {"control", "shift", "p"}},
        {"P+Shift+CTRL", {"control", "shift", "p"}},
        {"win+alt+control+f12", {"control", "alt", "super", "f12"}},
        {"super+7", {"super", "7"}},
        {"f5", {"f5"}},
        {"", {}},
        {"ctrl+shift", {}},
        {"ctrl+p+q", {}},
        {"ctrl+ctrl+p", {}},
        {"ctrl+control+p", {}},
        {"ctrl++p", {}},
        {"ctrl+p+", {}},
        {"ctrl + p", {}},
        {"ctrl+f13", {}},
        {"ctrl+f0", {}},
        {"ctrl+esc", {}},
        {"ctrl+\xC3\xA9", {}},
    };
    for (const ChordCase& c : cases) {
        std::optional<std::vector<std::string>> names = chord_key_names(c.text);
        if (c.names.empty()) {
            EXPECT_EQ(names, std::nullopt) << c.text;
        } else {
            EXPECT_EQ(names, c.names) << c.text;
        }
    }
}

TEST(TuneHotkeyChords, TheModifiersWithOneToNineThenZero) {
    const std::vector<std::vector<std::string>> ctrl_alt = {
        {"control", "alt", "1"}, {"control", "alt", "2"}, {"control", "alt", "3"},
        {"control", "alt", "4"}, {"control", "alt", "5"}, {"control", "alt", "6"},
        {"control", "alt", "7"}, {"control", "alt", "8"}, {"control", "alt", "9"},
        {"control", "alt", "0"}};
    EXPECT_EQ(tune_hotkey_chords("Alt+CTRL"), ctrl_alt);
    EXPECT_EQ(tune_hotkey_chords("win")->front(), (std::vector<std::string>{"super", "1"}));
    for (const char* refused : {"", "ctrl+alt+1", "ctrl+ctrl", "ctrl+", "p", "ctrl+esc"}) {
        EXPECT_EQ(tune_hotkey_chords(refused), std::nullopt) << refused;
    }
}

// A file of one track: `count` note-ons at tick 0, from C upward within octave `octave`.
MidiFile note_ons_in_octave(int octave, int count) {
    std::vector<std::string> events;
    for (int i = 0; i < count; ++i) {
        events.push_back(testing::note_on(0, 12 * (octave + 1) + i % 12));
    }
    const std::string bytes = testing::smf({testing::track(events)});
    return MidiFile::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The key letters that a note-on of note `n` presses under the record in force.
std::string played(int n) {
    std::string letters;
    for (int candidate : get_note(n)) {
        auto mapped = note_map.find(candidate);
        if (mapped != note_map.end()) {
            letters += mapped->second;
        }
    }
    return letters;
}

struct MappingCase {
    std::string file;
    int base_note;  // for a score in octave 4, which the analysis places on base octave 2
    std::vector<std::pair<int, std::string>> played;  // note -> letters pressed
};

TEST_F(SettingsRecord, WhatIsPlayedFollowsTheRecordReadFromTheFile) {
    const MidiFile score = note_ons_in_octave(4, 24);
    const MappingCase cases[] = {
        // Automatic octave, the rest at the defaults: C#5 sounds as C5 and D5 together.
        {R"({"lowest_pitch_name": -1})",
         2,
         {{36, "z"}, {37, ""}, {61, "qw"}, {24, "z"}, {84, "q"}}},
        // A fixed base octave wins over the analysis; missing settings take their defaults.
        {R"({"lowest_pitch_name": 4})", 4, {{60, "z"}, {95, "u"}, {59, "m"}, {61, ""}, {73, "as"}}},
        {R"({"lowest_pitch_name": 4, "below_limit": 0, "above_limit": 0})",
         4,
         {{59, ""}, {96, ""}, {60, "z"}}},
        // One octave at most: 36 stays below, 108 stays above.
        {R"({"lowest_pitch_name": 4, "below_limit": 1, "above_limit": 1})",
         4,
         {{48, "z"}, {36, ""}, {107, "u"}, {108, ""}}},
        {R"({"lowest_pitch_name": 3, "black_key_1": 1, "black_key_2": 2, "black_key_3": 0})",
         3,
         {{49, "z"}, {61, "s"}, {70, "j"}, {73, ""}}},
        {R"({"black_key_2": 0})", 2, {{49, ""}, {61, "qw"}, {37, ""}}},
    };
    for (const MappingCase& c : cases) {
        write_configure_file(c.file);
        read_configure();
        int base_note = plan_play(score, plan_settings_from(configure)).base_note;
        EXPECT_EQ(base_note, c.base_note) << c.file;
        build_note_map(base_note);
        for (const auto& [note, letters] : c.played) {
            EXPECT_EQ(played(note), letters) << c.file << " note " << note;
        }
    }
}

}  // namespace
}  // namespace velmora
