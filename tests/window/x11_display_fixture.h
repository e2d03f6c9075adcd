// For GoogleTest programs that need the X display: one connection held for the program's
// whole life (see DisplayKeptAlive), and a fixture whose tests are skipped without a display.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "display_kept_alive.h"

namespace velmora::testing {

// Registered once per program: ::testing::AddGlobalTestEnvironment(new
// DisplayKeptAliveForAllTests).
class DisplayKeptAliveForAllTests : public ::testing::Environment {
public:
    void SetUp() override { held_ = std::make_unique<DisplayKeptAlive>(); }
    void TearDown() override { held_.reset(); }

private:
    std::unique_ptr<DisplayKeptAlive> held_;
};

class NeedsXDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "needs an X display; DISPLAY is not set";
        }
    }
};

}  // namespace velmora::testing
