// For GoogleTest programs that need the X display: one connection held for the program's
// whole life (see DisplayKeptAlive), a fixture whose tests are skipped without a display, and
// one for tests whose programs press keys there.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "display_kept_alive.h"
#include "x11_key_logger.h"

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

// A test whose programs press keys at the display: it begins with no key down there, and
// lets go of what a failed test left down, so that the tests after it do not fail as well.
// A fixture that derives from it goes on with its own set-up only when
// `display_is_ready()`.
class KeysAtXDisplay : public NeedsXDisplay {
protected:
    void SetUp() override {
        NeedsXDisplay::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_EQ(keys_down_at_server(), std::set<std::uint8_t>{})
            << "keys were down before the test began: an earlier process left them";
        // Spawned programs keep an ignored Ctrl+C ignored; the user's shell would deliver it.
        std::signal(SIGINT, SIG_DFL);
    }

    void TearDown() override {
        if (!IsSkipped()) {
            release_keys_left_down();
        }
    }

    // True when the set-up above neither skipped the test nor failed.
    bool display_is_ready() const { return !IsSkipped() && !HasFatalFailure(); }
};

}  // namespace velmora::testing
