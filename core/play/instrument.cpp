/*
 * Turns MIDI notes into presses of 21 letter keys, three rows of seven that sound the white-key
 * pitches of three adjacent octaves. get_base_note counts note-ons per octave and picks the best
 * three-octave window; build_note_map then fills the shared note_map for that octave. get_note
 * calls fit_note, which folds out-of-range notes by whole octaves and moves notes that have no key
 * of their own by the black_key settings. press_key and release_key send scan-code events and keep
 * pressed_key in step. note_map must be built before get_note runs, because fit_note reads its
 * first, 7th, 8th, 14th, 15th and last entries.
 */
#include "velmora/core/play/instrument.h"

#include <algorithm>

#include "velmora/core/play/key_output.h"
#include "velmora/core/settings/settings.h"

namespace velmora {

// Key p sounds note[p]: the bottom row is the lowest octave, the top row the highest.
const std::array<char, 21> key = {'z', 'x', 'c', 'v', 'b', 'n', 'm',  //
                                  'a', 's', 'd', 'f', 'g', 'h', 'j',  //
                                  'q', 'w', 'e', 'r', 't', 'y', 'u'};

const std::map<char, std::uint16_t> vk = {
    {'z', 0x2C}, {'x', 0x2D}, {'c', 0x2E}, {'v', 0x2F}, {'b', 0x30}, {'n', 0x31}, {'m', 0x32},
    {'a', 0x1E}, {'s', 0x1F}, {'d', 0x20}, {'f', 0x21}, {'g', 0x22}, {'h', 0x23}, {'j', 0x24},
    {'q', 0x10}, {'w', 0x11}, {'e', 0x12}, {'r', 0x13}, {'t', 0x14}, {'y', 0x15}, {'u', 0x16},
};

// Offsets from note 12 for C D E F G A B over three octaves; note_map_for adds 12 * base_note, so
// base 4 puts z on 60.
const std::array<int, 21> note = {12, 14, 16, 17, 19, 21, 23,  //
                                  24, 26, 28, 29, 31, 33, 35,  //
                                  36, 38, 40, 41, 43, 45, 47};

// Replaced whole by build_note_map; fit_note expects the 21 entries of note_map_for.
std::map<int, char> note_map;
// Scan codes sent down and not yet sent up.
std::set<std::uint16_t> pressed_key;

namespace {

constexpr int octave_count = 9;  // octaves 0..8 have counters
constexpr int window_count = 7;  // three adjacent octaves, starting at 0..6

// Floor division: octave -1 for notes 0..11, as the octave numbering has it.
int octave_of(int note_number) {
    int shifted = note_number - 12;
    // Rounds toward minus infinity: note 11 gives -1 / 12 = -1, note 0 gives -((12 + 11) / 12) =
    // -1, and note 24 gives 1.
    return shifted >= 0 ? shifted / 12 : -((-shifted + 11) / 12);
}

// Sends one key event for `scan_code`, as its own SendInput call.
void send_key_event(std::uint16_t scan_code, std::uint32_t flags) {
    std::uint32_t extra = 0;
    system_types::Input input{};
    input.type = system_types::INPUT_KEYBOARD;
    input.ii.ki.wVk = 0;
    input.ii.ki.wScan = scan_code;
    input.ii.ki.dwFlags = flags;
    input.ii.ki.time = 0;
    input.ii.ki.dwExtraInfo = &extra;
    send_input(1, &input, static_cast<int>(sizeof(system_types::Input)));
}

}  // namespace

std::optional<int> NoteReading::note_of(const MidiMessage& message) const {
    // Percussion is dropped first, even on a channel that takes_channel would accept.
    if (!percussion && message.channel == percussion_channel) {
        return std::nullopt;
    }
    if (!takes_channel(message.channel)) {
        return std::nullopt;
    }
    // No clamping here, so a shift can push a note outside 0..127; fold_note brings it back.
    return message.note() + shift;
}

bool NoteReading::takes_track(std::size_t track) const {
    // binary_search requires `tracks` to be sorted ascending.
    return every_track || std::binary_search(tracks.begin(), tracks.end(), track);
}

int get_base_note(const std::vector<MidiTrack>& tracks, const NoteReading& reading) {
    if (reading.every_track) {
        return get_base_note(count_note_ons(tracks), reading);
    }
    // Only the chosen tracks are copied, so count_note_ons counts them alone.
    std::vector<MidiTrack> chosen;
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        if (reading.takes_track(index)) {
            chosen.push_back(tracks[index]);
        }
    }
    return get_base_note(count_note_ons(chosen), reading);
}

int get_base_note(const NoteOnCounts& counts, const NoteReading& reading) {
    std::array<long long, octave_count> note_count{};
    for (int channel = 0; channel < 16; ++channel) {
        // As NoteReading::note_of has it: channels may be left out, percussion among them.
        if (!reading.takes_channel(channel) ||
            (!reading.percussion && channel == percussion_channel)) {
            continue;
        }
        for (const auto& by_note : counts.by_channel[static_cast<std::size_t>(channel)]) {
            for (int note_number = 0; note_number < 128; ++note_number) {
                int octave = octave_of(note_number + reading.shift);
                // Notes below C0 or above B8 are valid MIDI notes that no three-octave window
                // can hold; they are folded like any other note when played.
                if (octave >= 0 && octave < octave_count) {
                    note_count[static_cast<std::size_t>(octave)] +=
                        static_cast<long long>(by_note[static_cast<std::size_t>(note_number)]);
                }
            }
        }
    }
    // best_sum starts at -1, so a file with no counted note-ons still gets window 0.
    int best = 0;
    long long best_sum = -1;
    for (int i = 0; i < window_count; ++i) {
        auto at = static_cast<std::size_t>(i);
        long long sum = note_count[at] + note_count[at + 1] + note_count[at + 2];
        // A strict > sends ties to the lowest window. Counts of 10, 20, 5 and 30 in octaves 3, 4,
        // 5 and 6 give windows 2..5 sums of 30, 35, 55 and 35, so 4 wins.
        if (sum > best_sum) {
            best = i;
            best_sum = sum;
        }
    }
    return best;
}

int choose_base_note(const NoteOnCounts& counts, const NoteReading& reading,
                     std::int32_t lowest_pitch_name) {
    // Only -1 asks for the analysis; any other value is used as given.
    return lowest_pitch_name == -1 ? get_base_note(counts, reading) : lowest_pitch_name;
}

std::map<int, char> note_map_for(int base_note) {
    std::map<int, char> fresh;
    for (std::size_t p = 0; p < key.size(); ++p) {
        fresh.emplace(note[p] + 12 * base_note, key[p]);
    }
    return fresh;
}

void build_note_map(int base_note) {
    note_map = note_map_for(base_note);
}

FitSettings fit_settings_in_force() {
    return {configure_value("below_limit"),
            configure_value("above_limit"),
            {configure_value("black_key_1"), configure_value("black_key_2"),
             configure_value("black_key_3")}};
}

int fold_note(int n, const std::map<int, char>& map, const FitSettings& settings) {
    const int k0 = map.begin()->first;
    const int k20 = map.rbegin()->first;
    const std::int32_t below_limit = settings.below_limit;
    const std::int32_t above_limit = settings.above_limit;
    // Whole octaves at once: the same as stepping an octave at a time, also for a base octave
    // far from the notes. The distance is taken in 64 bits: a transposed note lies a little
    // outside 0..127, and a base octave may lie near either end of int.
    if (n < k0 && below_limit > 0) {
        // A limit of 1 lifts by exactly one octave; a larger limit lifts until the note reaches
        // the range. With k0 48 and n 30, (18 + 11) / 12 = 2 octaves gives 54.
        std::int64_t octaves = below_limit == 1 ? 1 : (std::int64_t{k0} - n + 11) / 12;
        n = static_cast<int>(n + 12 * octaves);
    }
    if (n > k20 && above_limit > 0) {
        std::int64_t octaves = above_limit == 1 ? 1 : (std::int64_t{n} - k20 + 11) / 12;
        n = static_cast<int>(n - 12 * octaves);
    }
    return n;
}

std::vector<int> fit_note(int n, const std::map<int, char>& map, const FitSettings& settings) {
    const int k0 = map.begin()->first;
    const int k6 = std::next(map.begin(), 6)->first;
    const int k7 = std::next(map.begin(), 7)->first;
    const int k13 = std::next(map.begin(), 13)->first;
    const int k14 = std::next(map.begin(), 14)->first;
    const int k20 = map.rbegin()->first;

    n = fold_note(n, map, settings);

    std::vector<int> n_list;
    // An off-key note in a row's span takes that row's black_key entry: 1 lowers it a semitone, 2
    // raises it, and 3 raises it and also sounds the note below. With base 4, note 61 under 3
    // gives {60, 62}. An off-key note outside every span is returned unchanged.
    const bool off_key = map.count(n) == 0;
    std::int32_t band_entry = 0;
    bool in_band = false;
    if (off_key && k0 <= n && n <= k6) {
        band_entry = settings.black_keys[0];
        in_band = true;
    } else if (off_key && k7 <= n && n <= k13) {
        band_entry = settings.black_keys[1];
        in_band = true;
    } else if (off_key && k14 <= n && n <= k20) {
        band_entry = settings.black_keys[2];
        in_band = true;
    }
    if (in_band) {
        if (band_entry == 1) {
            n -= 1;
        } else if (band_entry > 1) {
            n += 1;
            if (band_entry == 3) {
                n_list.push_back(n - 2);
            }
        }
    }
    n_list.push_back(n);
    return n_list;
}

std::vector<int> get_note(int n) {
    // The fit settings are read from configure on every call.
    return fit_note(n, note_map, fit_settings_in_force());
}

void press_key(std::uint16_t hex_key_code) {
    // The code is recorded before its event is sent; release_key erases it before sending the
    // key-up.
    pressed_key.insert(hex_key_code);
    send_key_event(hex_key_code, system_types::KEYEVENTF_SCANCODE);
}

void release_key(std::uint16_t hex_key_code) {
    pressed_key.erase(hex_key_code);
    send_key_event(hex_key_code, system_types::KEYEVENTF_SCANCODE | system_types::KEYEVENTF_KEYUP);
}

}  // namespace velmora
