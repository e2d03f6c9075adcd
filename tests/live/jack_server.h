// A JACK server of the test's own, on the dummy driver (no sound card, wholly in user space),
// under a name that no other test run shares. Test runs side by side, of this clone or another,
// start their servers one after another: beside another run's server, a server was seen to
// refuse its clients now and then.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "child_process.h"

namespace velmora::testing {

class JackServer {
public:
    // Starts jackd and waits until clients can connect; sets JACK_DEFAULT_SERVER in this
    // process, so that the programs it starts from then on reach this server. Throws
    // std::runtime_error when the server does not come up.
    JackServer();
    // Ends the server and unsets JACK_DEFAULT_SERVER.
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return name_; }
    // Waits until no port of a client whose name begins with `client` is listed; false when
    // one still was after `timeout`.
    bool wait_until_no_client(const std::string& client, std::chrono::milliseconds timeout) const;

private:
    std::string name_;
    int claim_ = -1;  // a lock file held for the server's life
    std::unique_ptr<TemporaryFolder> log_;
    std::unique_ptr<ChildProcess> jackd_;
};

// A MIDI keyboard on the JACK server: the midi_sender program with an output port
// "<client>:keys", driven through its standard input.
class JackKeyboard {
public:
    // A client named `client` and a number that no other keyboard of this process had.
    explicit JackKeyboard(const std::string& client);
    // The name under which Velmora lists it.
    std::string port_name() const { return client_ + ":keys"; }
    // Sends one message, e.g. {0x90, 60, 100}, and waits until it has gone out.
    void send(const std::vector<unsigned>& bytes);
    // Closes the port, as unplugging the keyboard does; the program keeps running.
    void close_port();
    // Waits until the server lists a connection from the keyboard's port to another client's
    // (Velmora's input); false when none came within `timeout`.
    bool wait_until_connected(std::chrono::milliseconds timeout) const;
    ChildProcess& process() { return *sender_; }

private:
    std::string client_;
    std::unique_ptr<ChildProcess> sender_;
    int sent_ = 0;
};

}  // namespace velmora::testing
