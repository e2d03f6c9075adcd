// The opened input and its watch for the input's going away, over whichever MIDI service is
// routed in: the system's own, or a test's.
#include "velmora/platform/midi_input.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "system_midi_input.h"

namespace velmora::platform {
namespace {

// How often the watch asks whether the input is still there. It is not on the way of the
// messages, which reach their handler from the service's own thread without any wait; it only
// bounds how late a lost input is noticed.
constexpr std::chrono::milliseconds presence_check_period{200};

std::mutex system_mutex;
std::shared_ptr<MidiInputSystem> routed_system;  // guarded by system_mutex

std::shared_ptr<MidiInputSystem> current_system() {
    std::lock_guard lock(system_mutex);
    if (!routed_system) {
        routed_system = detail::system_midi_inputs();
    }
    return routed_system;
}

}  // namespace

struct MidiInput::Impl {
    std::string name;
    std::unique_ptr<MidiInputConnection> connection;
    MidiLossHandler on_loss;

    std::mutex mutex;
    std::condition_variable woken;
    bool closing = false;  // guarded by mutex
    std::thread watch;

    void watch_presence() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (woken.wait_for(lock, presence_check_period, [this] { return closing; })) {
                return;
            }
            lock.unlock();
            bool present = connection->present();
            lock.lock();
            if (!present) {
                if (!closing) {
                    lock.unlock();
                    on_loss();
                }
                return;
            }
        }
    }
};

system_types::Result<std::vector<std::string>> midi_input_names() {
    return current_system()->names();
}

system_types::Result<std::unique_ptr<MidiInput>> MidiInput::open(std::size_t number,
                                                                 MidiMessageHandler on_message,
                                                                 MidiLossHandler on_loss) {
    std::shared_ptr<MidiInputSystem> system = current_system();
    system_types::Result<std::vector<std::string>> names = system->names();
    if (!names.ok()) {
        return names.failure();
    }
    if (number >= names->size()) {
        return system_types::Failure{names->empty() ? std::string("没有找到 MIDI 输入设备")
                                                    : "没有编号为 " + std::to_string(number) +
                                                          " 的 MIDI 输入设备（共 " +
                                                          std::to_string(names->size()) + " 个）"};
    }
    auto impl = std::make_unique<Impl>();
    impl->name = (*names)[number];
    impl->on_loss = std::move(on_loss);
    system_types::Result<std::unique_ptr<MidiInputConnection>> connection =
        system->open(number, std::move(on_message));
    if (!connection.ok()) {
        return connection.failure();
    }
    impl->connection = std::move(*connection);
    impl->watch = std::thread([raw = impl.get()] { raw->watch_presence(); });
    return std::unique_ptr<MidiInput>(new MidiInput(std::move(impl)));
}

MidiInput::MidiInput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MidiInput::~MidiInput() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->closing = true;
    }
    impl_->woken.notify_all();
    impl_->watch.join();
    impl_->connection.reset();
}

const std::string& MidiInput::name() const {
    return impl_->name;
}

void set_midi_input_system(std::shared_ptr<MidiInputSystem> system) {
    std::lock_guard lock(system_mutex);
    routed_system = std::move(system);
}

}  // namespace velmora::platform
