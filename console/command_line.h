// The console edition's command line, read in one place into the request that it makes.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// No arguments: the file menu, for ever.
struct MenuRequest {};

// --help (or -h): the usage.
struct HelpRequest {};

// --ports: the list of MIDI inputs.
struct PortsRequest {};

// --check [file…] [--parts N]: the fit report of each file, or of every file in midi/ when none
// is named, with the split of each among N players when --parts is given.
struct CheckRequest {
    std::vector<std::string> files;
    std::optional<int> players;
};

// The one file of --keys and --play, and the moment of the tune that --from starts it at.
struct FileFromMoment {
    std::string path;
    std::chrono::nanoseconds start_at{0};
};

// --keys file [--from m:ss]: the key sheet of the file.
struct KeysRequest : FileFromMoment {};

// --play file [--from m:ss] [--at hh:mm[:ss[.mmm]]]: one play of the file without the menu,
// started at that time of day when --at is given.
struct PlayRequest : FileFromMoment {
    // From midnight, local time.
    std::optional<std::chrono::milliseconds> at_time_of_day;
};

// --live [N]: live play from MIDI input N.
struct LiveRequest {
    std::size_t input_number = 0;
};

// A command line that asks for nothing that the program does: `why` says what is wrong.
struct UsageError {
    std::string why;
};

using ConsoleRequest = std::variant<MenuRequest, HelpRequest, PortsRequest, CheckRequest,
                                    KeysRequest, PlayRequest, LiveRequest, UsageError>;

struct CommandLine {
    ConsoleRequest request;
    // Whether the request runs with administrator rights: the requests that send key events,
    // and a wrong --live, which the elevated copy tells.
    bool elevated = false;
};

// What the program arguments `arguments` (UTF-8, without the program's name) ask for.
CommandLine read_command_line(const std::vector<std::string>& arguments);

// Prints the usage; gives 0.
int print_usage();

// Prints `error` with the pointer to the usage on the error output; gives 2.
int usage_failure(const UsageError& error);

}  // namespace velmora
