// Placeholder until the reader lands.
#include "midi_file.h"

namespace velmora {

// Maps each of the nine enumerators to its own lower-case name, the spelling that callers compare
// against.
std::string_view type_name(MessageType type) {
    switch (type) {
        case MessageType::note_off: return "note_off";
        case MessageType::note_on: return "note_on";
        case MessageType::polytouch: return "polytouch";
        case MessageType::control_change: return "control_change";
        case MessageType::program_change: return "program_change";
        case MessageType::aftertouch: return "aftertouch";
        case MessageType::pitchwheel: return "pitchwheel";
        case MessageType::sysex: return "sysex";
        case MessageType::meta: return "meta";
    }
    // Reached only by a value outside the named enumerators, such as one cast from a byte, which
    // no case matches; such a value reads as meta.
    return "meta";
}

MidiFile MidiFile::open(const std::filesystem::path& path) {
    (void)path;
    throw MidiFileError("尚不支持读取");
}

MidiFile MidiFile::parse(const std::uint8_t*, std::size_t) { throw MidiFileError("尚不支持读取"); }

}  // namespace velmora
