// A play's report for tests: its texts and progress handed to functions, the shift passed over.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "velmora/core/play/play_report.h"

namespace velmora::testing {

class FunctionReport final : public PlayReport {
public:
    explicit FunctionReport(std::function<void(const std::string&)> on_text = {},
                            std::function<void(const PlayProgress&)> on_progress = {})
        : on_text_(std::move(on_text)), on_progress_(std::move(on_progress)) {}

    void shift_chosen(int /*semitones*/) override {}
    void play_text(std::string_view text) override {
        if (on_text_) {
            on_text_(std::string(text));
        }
    }
    void progress(const PlayProgress& progress) override {
        if (on_progress_) {
            on_progress_(progress);
        }
    }

private:
    std::function<void(const std::string&)> on_text_;
    std::function<void(const PlayProgress&)> on_progress_;
};

}  // namespace velmora::testing
