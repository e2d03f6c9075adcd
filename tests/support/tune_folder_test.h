// A fixture for tests that play small tunes written to a folder of their own, with the
// default settings and z on C4.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "default_settings.h"
#include "smf_bytes.h"
#include "velmora/core/settings/settings.h"

namespace velmora::testing {

class TuneFolderTest : public ::testing::Test {
protected:
    // At the default 120 beats per minute one tick is one millisecond.
    static constexpr int ticks_per_quarter = 500;

    void SetUp() override {
        use_default_settings();
        configure["lowest_pitch_name"] = 4;  // z = C4 (60) ... u = B6 (95)
    }

    // Writes a format 1 file of `tracks` (each made by track()) and returns its path.
    std::string write_tune(const std::vector<std::string>& tracks) {
        std::string path = (folder_.path() / "tune.mid").string();
        write_file(path, smf(tracks, 1, ticks_per_quarter));
        return path;
    }

    TemporaryFolder folder_;
};

}  // namespace velmora::testing
