// Chinese names in the midi/ folder and in the folder the program runs from: the names must
// go through the wide file APIs, since the ANSI code page of most systems cannot hold them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recording_key_sink.h"
#include "smf_bytes.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/play_sequence.h"
#include "velmora/core/timing/stop_request.h"

// Last: its macros would rewrite the constants of the input record that the headers above
// declare.
#include <windows.h>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Written with CreateFileW, so that the file's name does not depend on the code under test.
void write_file(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

// A working folder whose own name is Chinese, as a user's folder often is, holding midi/.
class ChineseFolder : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0U);
        folder_ = fs::path(temp) / (L"演奏测试-" + std::to_wstring(GetCurrentProcessId()));
        fs::create_directories(folder_ / L"midi");
        original_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(original_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    fs::path original_;
};

TEST_F(ChineseFolder, NameIsListedAsUtf8AndTheFileOpensByIt) {
    write_file((folder_ / L"midi" / L"小星星.mid").wstring(), one_note_tune());

    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / L"midi")) {
        names.push_back(entry.path().filename().u8string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"小星星.mid"});

    // The path as the core builds it: UTF-8 text, relative and absolute.
    EXPECT_EQ(MidiFile::open(fs::u8path("midi/小星星.mid")).tracks().size(), 1U);
    std::string absolute = folder_.u8string() + "/midi/小星星.mid";
    EXPECT_EQ(MidiFile::open(fs::u8path(absolute)).tracks().size(), 1U);
}

TEST_F(ChineseFolder, PlayOfAChineseNamedFileSendsItsKeys) {
    write_file((folder_ / L"midi" / L"小星星.mid").wstring(), one_note_tune());
    RecordingKeySink sink;
    StopRequest never_ended;
    ConsoleReport console;
    play_sequence("midi/小星星.mid", never_ended, KeyboardPlay{console});
    // One C4 alone puts the tune on the highest row: C4 is its q key.
    std::vector<KeyEvent> expected = {{vk.at('q'), true}, {vk.at('q'), false}};
    EXPECT_EQ(sink.events(), expected);
}

TEST_F(ChineseFolder, MissingChineseNamedFileIsNamedInTheFailure) {
    try {
        MidiFile::open(fs::u8path("midi/没有这首曲子.mid"));
        FAIL() << "a missing file opened";
    } catch (const MidiFileError& failure) {
        EXPECT_NE(std::string(failure.what()).find("没有这首曲子.mid"), std::string::npos)
            << failure.what();
    }
}

}  // namespace
}  // namespace velmora::testing
