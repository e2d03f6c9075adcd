/*
 * Starts Xvfb as a ChildProcess, learns its display number from its standard output and ends it
 * with SIGTERM when the object goes. It also finds programs along PATH.
 */
#include "private_x_server.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

ChildOptions server_options() {
    ChildOptions options;
    // With -displayfd 1, Xvfb picks a free display and writes its number to descriptor 1, the pipe
    // read here. -noreset stops it resetting when clients leave.
    options.arguments = {"-displayfd", "1",       "-nolisten", "tcp",
                         "-noreset",   "-screen", "0",         "320x240x24"};
    return options;
}

}  // namespace

std::filesystem::path program_on_path(const std::string& name) {
    // Without PATH, "/usr/bin:/bin" is searched, and the first folder holding an executable of
    // that name wins.
    std::istringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (::access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) {
            return std::filesystem::path(folder) / name;
        }
    }
    return {};
}

// The server writes its display number once it accepts connections.
PrivateXServer::PrivateXServer() : server_(program_on_path("Xvfb"), server_options()) {
    // The number is the text before the first newline, so "5\n" gives ":5". With nothing in 20 s,
    // display_ stays empty.
    if (server_.wait_for_output("\n", 1, 20s)) {
        display_ = ":" + server_.output().substr(0, server_.output().find('\n'));
    }
}

PrivateXServer::~PrivateXServer() {
    // Waits up to 20 s for Xvfb to end after the signal.
    server_.stop(SIGTERM);
}

// Includes whatever standard error Xvfb has written so far.
std::string PrivateXServer::failure() {
    return "Xvfb did not start: " + server_.error_output();
}

}  // namespace velmora::testing
