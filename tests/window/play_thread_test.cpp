// The player thread: one object, started again for every play, stopped by request or at once.
#include "play_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "child_process.h"
#include "default_settings.h"
#include "recording_key_sink.h"
#include "smf_bytes.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/settings/settings.h"

namespace velmora {
namespace {

using testing::KeyEvent;
using testing::note_off;
using testing::note_on;
using testing::track;

// A tune within one octave lies on the top row after the analysis: its C is q.
constexpr std::uint16_t q = 0x10;

// A working folder with settings, so that the player's constructor reads them as at a start.
class PlayThreadTest : public ::testing::Test {
protected:
    PlayThreadTest() {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        testing::write_file("configure.json", testing::settings_file_text());
        std::filesystem::create_directory("midi");
        pressed_key.clear();
    }
    ~PlayThreadTest() override { std::filesystem::current_path(previous_); }

    void write_tune(const std::string& name, const std::vector<std::string>& tracks) {
        testing::write_file(std::filesystem::path("midi") / name, testing::smf(tracks, 1, 500));
    }

    std::vector<std::string> texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }

    void listen(PlayThread& player) {
        QObject::connect(
            &player, &PlayThread::playSignal, &player,
            [this](const QString& text) {
                std::lock_guard lock(mutex_);
                texts_.push_back(text.toStdString());
            },
            Qt::DirectConnection);
    }

    void wait_for_events(std::size_t count) {
        ASSERT_GE(sink_.wait_for_events(count, std::chrono::seconds(10)).size(), count);
    }

    testing::TemporaryFolder folder_;
    std::filesystem::path previous_;
    testing::RecordingKeySink sink_;
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

TEST_F(PlayThreadTest, StopRequestBeforeTheStartDoesNotPreventThePlay) {
    write_tune("a.mid", {track({note_on(0, 60), note_off(20, 60)})});
    PlayThread player;
    listen(player);
    player.stop_play();
    player.set_file_path("midi/a.mid");
    player.start();
    ASSERT_TRUE(player.wait(10000));
    EXPECT_EQ(sink_.events(), (std::vector<KeyEvent>{{q, true}, {q, false}}));
    EXPECT_TRUE(texts().empty());
}

TEST_F(PlayThreadTest, EndAtOnceThenANewPlayWithAFreshNoteMap) {
    // A tune in octave 4, ended in its long rest; then one in octave 5 on the same object.
    write_tune("low.mid", {track({note_on(0, 60), note_off(60000, 60)})});
    write_tune("high.mid", {track({note_on(0, 72), note_off(20, 72)})});
    PlayThread player;
    listen(player);
    player.set_file_path("midi/low.mid");
    player.start();
    wait_for_events(1);
    player.stop_play();
    player.end_play_now();
    ASSERT_TRUE(player.wait(2000));
    EXPECT_TRUE(texts().empty());  // an end at once sends no text
    EXPECT_EQ(pressed_key, std::set<std::uint16_t>{q});
    EXPECT_EQ(note_map.begin()->first, 36);

    player.set_file_path("midi/high.mid");
    player.start();
    ASSERT_TRUE(player.wait(10000));
    // The second tune's analysis moves the keys up an octave: C5 is now the q key.
    EXPECT_EQ(sink_.events(),
              (std::vector<KeyEvent>{{q, true}, {q, false}, {q, true}, {q, false}}));
    EXPECT_EQ(note_map.begin()->first, 48);
}

TEST_F(PlayThreadTest, AFailedPlayReportsItAndEndsOnlyThatRun) {
    testing::write_file("midi/broken.mid", "MThd\x00");
    PlayThread player;
    listen(player);
    player.set_file_path("midi/broken.mid");
    player.start();
    ASSERT_TRUE(player.wait(10000));
    ASSERT_EQ(texts().size(), 1U);
    EXPECT_EQ(texts()[0].rfind("ERR:", 0), 0U) << texts()[0];
    EXPECT_NE(texts()[0].find("midi/broken.mid"), std::string::npos) << texts()[0];
}

TEST_F(PlayThreadTest, DestroyingTheObjectEndsAndJoinsARunningPlay) {
    write_tune("long.mid", {track({note_on(0, 60), note_off(60000, 60)})});
    auto player = std::make_unique<PlayThread>();
    player->set_file_path("midi/long.mid");
    player->start();
    wait_for_events(1);
    player.reset();
    EXPECT_EQ(sink_.events(), (std::vector<KeyEvent>{{q, true}}));
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
