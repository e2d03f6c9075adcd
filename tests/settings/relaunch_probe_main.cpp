// Starts the way both programs do, with a main that only says where it runs. The tests build
// it with a stand-in for pkexec, so that a relaunch can be watched without one.
#include <filesystem>
#include <string>
#include <vector>

#include "console_text.h"
#include "elevated_start.h"

// Its arguments are handed on to the elevated copy, which prints them after the folder.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return velmora::run_elevated(
        [&] {
            std::string line = "main：" + std::filesystem::current_path().u8string();
            for (const std::string& argument : arguments) {
                line += " " + argument;
            }
            velmora::print_line(line);
            return 0;
        },
        arguments);
}
