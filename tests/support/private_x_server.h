// An X server of a test's own, for tests that run programs on several displays at once.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "child_process.h"

namespace velmora::testing {

// The program `name` as PATH finds it; empty when it is not there.
std::filesystem::path program_on_path(const std::string& name);

// Xvfb on a display that it picks itself, with a small screen; ended with the object.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N"; empty when the server did not start.
    const std::string& display() const { return display_; }
    std::string failure();
    pid_t pid() const { return server_.pid(); }

private:
    ChildProcess server_;
    std::string display_;
};

}  // namespace velmora::testing
