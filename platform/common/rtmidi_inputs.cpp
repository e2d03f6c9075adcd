#include "rtmidi_inputs.h"

#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>

#include "velmora/platform/precise_timing.h"

namespace velmora::platform::detail {
namespace {

// The client name that other programs see for ours.
constexpr char client_name[] = "Velmora";

// RtMidi reports through this callback instead of printing or throwing once it is set: the
// last error is kept for the call that met it, and warnings are dropped.
struct ErrorNote {
    std::optional<std::string> error;

    static void record(RtMidiError::Type type, const std::string& text, void* note) {
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
            return;
        }
        static_cast<ErrorNote*>(note)->error = text;
    }

    std::optional<std::string> take() { return std::exchange(error, std::nullopt); }
};

// RtMidi's constructors write their failures and warnings to std::cerr before the error
// callback can be set; the program prints nothing through std::cerr, so it is muted meanwhile.
class MutedStandardError {
public:
    MutedStandardError() : lock_(mutex()), saved_(std::cerr.rdbuf(&discard_)) {}
    ~MutedStandardError() { std::cerr.rdbuf(saved_); }

private:
    struct Discard : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
    };
    static std::mutex& mutex() {
        static std::mutex muting;
        return muting;
    }
    std::lock_guard<std::mutex> lock_;
    Discard discard_;
    std::streambuf* saved_;
};

// One RtMidi input object of one API, with its error note.
struct ApiClient {
    RtMidi::Api api;
    std::unique_ptr<RtMidiIn> midi;
    std::unique_ptr<ErrorNote> note = std::make_unique<ErrorNote>();

    // Nothing when the API cannot be opened here.
    static std::optional<ApiClient> make(RtMidi::Api api) {
        ApiClient client{api, nullptr};
        MutedStandardError muted;
        try {
            client.midi = std::make_unique<RtMidiIn>(api, client_name);
        } catch (const RtMidiError&) {
            return std::nullopt;
        }
        client.midi->setErrorCallback(&ErrorNote::record, client.note.get());
        return client;
    }

    std::vector<std::string> names() {
        std::vector<std::string> listed;
        unsigned int count = midi->getPortCount();
        for (unsigned int i = 0; i < count; ++i) {
            std::string name = midi->getPortName(i);
            // A port that went away between the count and the name gives an empty name.
            if (!name.empty()) {
                listed.push_back(std::move(name));
            }
        }
        static_cast<void>(note->take());  // listing errors leave the list short, no more
        return listed;
    }
};

// The opened port: one client receives, another of the same API lists the ports for the
// presence check, so that listing never runs on the receiving object's state.
class RtMidiConnection final : public MidiInputConnection {
public:
    RtMidiConnection(ApiClient receiver, ApiClient lister, std::string name,
                     MidiMessageHandler on_message)
        : receiver_(std::move(receiver)),
          lister_(std::move(lister)),
          name_(std::move(name)),
          on_message_(std::move(on_message)) {}

    ~RtMidiConnection() override {
        // Closing the port joins RtMidi's input thread: no callback runs after this.
        receiver_.midi->closePort();
        receiver_.midi.reset();
    }

    system_types::Outcome open(unsigned int port) {
        receiver_.midi->setCallback(&RtMidiConnection::arrived, this);
        // Pedals and pitch bend come through; sysex, clock and active sensing are dropped
        // by RtMidi itself.
        receiver_.midi->ignoreTypes(true, true, true);
        receiver_.midi->openPort(port, "in");
        if (std::optional<std::string> error = receiver_.note->take()) {
            return system_types::Failure{"无法打开 MIDI 输入设备“" + name_ + "”：" + *error};
        }
        return {};
    }

    bool present() override {
        for (const std::string& name : lister_.names()) {
            if (name == name_) {
                return true;
            }
        }
        return false;
    }

private:
    static void arrived(double, std::vector<unsigned char>* bytes, void* self) {
        MidiInputMessage message{bytes->data(), bytes->size(), MidiInputClock::now()};
        auto* connection = static_cast<RtMidiConnection*>(self);
        // RtMidi's own input thread (ALSA's, WinMM's) runs at ordinary priority; a note
        // should not wait behind other work on its way to the striking thread. JACK calls
        // from its process thread, whose scheduling is the JACK server's to choose.
        thread_local const bool raised = connection->receiver_.api != RtMidi::UNIX_JACK &&
                                         (run_this_thread_ahead_of_ordinary_work(), true);
        static_cast<void>(raised);
        if (message.size > 0) {
            connection->on_message_(message);
        }
    }

    ApiClient receiver_;
    ApiClient lister_;
    std::string name_;
    MidiMessageHandler on_message_;
};

class RtMidiInputs final : public MidiInputSystem {
public:
    explicit RtMidiInputs(std::vector<RtMidi::Api> apis) : apis_(std::move(apis)) {}

    system_types::Result<std::vector<std::string>> names() override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> all;
        for (auto& [api, names] : listing()) {
            all.insert(all.end(), names.begin(), names.end());
        }
        return all;
    }

    system_types::Result<std::unique_ptr<MidiInputConnection>> open(
        std::size_t number, MidiMessageHandler on_message) override {
        std::lock_guard lock(mutex_);
        for (auto& [api, names] : listing()) {
            if (number >= names.size()) {
                number -= names.size();
                continue;
            }
            std::optional<ApiClient> receiver = ApiClient::make(api);
            std::optional<ApiClient> lister = ApiClient::make(api);
            if (!receiver || !lister) {
                return system_types::Failure{"无法连接 MIDI 服务（" +
                                             RtMidi::getApiDisplayName(api) + "）"};
            }
            // The receiver numbers the ports afresh: find the name there.
            std::vector<std::string> now = receiver->names();
            const std::string& name = names[number];
            unsigned int port = 0;
            while (port < now.size() && now[port] != name) {
                ++port;
            }
            if (port == now.size()) {
                return system_types::Failure{"MIDI 输入设备已不在：" + name};
            }
            auto connection = std::make_unique<RtMidiConnection>(
                std::move(*receiver), std::move(*lister), name, std::move(on_message));
            if (system_types::Outcome opened = connection->open(port); !opened.ok()) {
                return system_types::Failure{opened.reason()};
            }
            return std::unique_ptr<MidiInputConnection>(std::move(connection));
        }
        return system_types::Failure{"没有这个 MIDI 输入设备"};
    }

private:
    // Each API's names, in the order of `apis_`; the listing clients are kept between calls.
    std::vector<std::pair<RtMidi::Api, std::vector<std::string>>> listing() {
        std::vector<std::pair<RtMidi::Api, std::vector<std::string>>> listed;
        for (RtMidi::Api api : apis_) {
            auto found = clients_.find(api);
            if (found == clients_.end()) {
                std::optional<ApiClient> client = ApiClient::make(api);
                if (!client) {
                    continue;  // tried again at the next listing: the service may start later
                }
                found = clients_.emplace(api, std::move(*client)).first;
            }
            listed.emplace_back(api, found->second.names());
        }
        return listed;
    }

    std::vector<RtMidi::Api> apis_;
    std::mutex mutex_;
    std::map<RtMidi::Api, ApiClient> clients_;  // guarded by mutex_
};

}  // namespace

std::shared_ptr<MidiInputSystem> rtmidi_inputs(std::vector<RtMidi::Api> apis) {
    return std::make_shared<RtMidiInputs>(std::move(apis));
}

}  // namespace velmora::platform::detail
