#include "velmora/core/text/moment_text.h"

#include "velmora/core/play/play_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace velmora {
namespace {

using std::chrono::milliseconds;

struct MomentCase {
    milliseconds moment;
    std::string text;
};

TEST(MomentText, TheStartPointReadsBackWhatIsWritten) {
    const MomentCase cases[] = {
        {milliseconds(0), "0:00"},
        {milliseconds(14'000), "0:14"},
        {milliseconds(65'250), "1:05.250"},
        {milliseconds(65'005), "1:05.005"},
        {milliseconds(600'999), "10:00.999"},
    };
    for (const MomentCase& c : cases) {
        EXPECT_EQ(moment_text(c.moment), c.text);
        EXPECT_EQ(parse_start_point(c.text), std::chrono::nanoseconds(c.moment)) << c.text;
    }
}

}  // namespace
}  // namespace velmora
