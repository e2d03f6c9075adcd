#include "live_input_opening.h"

#include "velmora/core/play/key_output.h"

namespace velmora {

system_types::Result<std::unique_ptr<platform::MidiInput>> open_live_input(std::size_t number,
                                                                           LiveInbox& inbox) {
    if (system_types::Outcome keys = open_key_input(); !keys.ok()) {
        return system_types::Failure{keys.reason()};
    }
    return platform::MidiInput::open(
        number,
        [&inbox](const platform::MidiInputMessage& message) {
            inbox.deliver(message.bytes, message.size, message.arrived);
        },
        [&inbox] { inbox.report_loss(); });
}

}  // namespace velmora
