// Any bytes as a MIDI file: the reader either throws MidiFileError or gives tracks and a play
// order whose due times are finite, never negative and never earlier than the one before, and
// note-on counts equal to those of its tracks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/instrument.h"

namespace {

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const velmora::MidiFile file = velmora::MidiFile::parse(data, size);
        std::size_t handed_over = 0;
        for (const velmora::MidiTrack& track : file.tracks()) {
            for (const velmora::MidiMessage& message : track) {
                handed_over += message.type != velmora::MessageType::meta ? 1 : 0;
            }
        }
        std::size_t scheduled = 0;
        double before = 0.0;
        velmora::PlayOrder order = file.play_order();
        velmora::ScheduledMessage at{};
        while (order.next(at)) {
            require(at.track < file.tracks().size());
            require(at.index < file.tracks()[at.track].size());
            require(file.message(at).type != velmora::MessageType::meta);
            require(std::isfinite(at.seconds) && at.seconds >= before);
            before = at.seconds;
            ++scheduled;
        }
        require(scheduled == handed_over);
        require(file.note_on_counts() == velmora::count_note_ons(file.tracks()));
        const int base_note = velmora::get_base_note(file.tracks());
        require(base_note >= 0 && base_note <= 6);
    } catch (const velmora::MidiFileError&) {
    }
    return 0;
}
