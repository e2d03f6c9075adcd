// A MIDI keyboard for the tests: an output port on the JACK server that JACK_DEFAULT_SERVER
// names, which other programs see as a MIDI input. Reads commands on its standard input:
//   hex bytes of one message, e.g. "90 3c 64", sent at once;
//   "close"  closes the port (the keyboard unplugged) and keeps running;
// prints "ready" once the port is there, "sent <ns>" after each message (the steady clock's
// time of the send), and ends at the end of its input.
//   midi_sender <client name> <port name>
#include <RtMidi.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: midi_sender <client name> <port name>\n";
        return 2;
    }
    std::unique_ptr<RtMidiOut> out;
    try {
        out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, argv[1]);
        out->openVirtualPort(argv[2]);
    } catch (const RtMidiError& failure) {
        std::cerr << "midi_sender: " << failure.getMessage() << '\n';
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "close") {
            out->closePort();
            std::cout << "closed" << std::endl;
            continue;
        }
        std::istringstream words(line);
        std::vector<unsigned char> message;
        for (unsigned int byte = 0; words >> std::hex >> byte;) {
            message.push_back(static_cast<unsigned char>(byte));
        }
        if (message.empty()) {
            continue;
        }
        out->sendMessage(&message);
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::cout << "sent " << std::chrono::nanoseconds(now).count() << std::endl;
    }
    return 0;
}
