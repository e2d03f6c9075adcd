// The standard streams when they are pipes, as they are for a program started by another
// (and in CI): UTF-8 bytes in and out, unchanged. The console case is driven through the
// real Velmora.exe in a terminal (velmora_exe_test.py).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "velmora/platform/console_io.h"

namespace velmora::platform {
namespace {

// One anonymous pipe; either end is closed at once when asked, or at the end of the test.
struct Pipe {
    Pipe() { EXPECT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16)); }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read_end != nullptr) {
            CloseHandle(read_end);
            read_end = nullptr;
        }
    }
    void close_write() {
        if (write_end != nullptr) {
            CloseHandle(write_end);
            write_end = nullptr;
        }
    }
    // Everything written so far; call it once the writing end has closed.
    std::string drain() {
        std::string bytes;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            bytes.append(buffer, got);
        }
        return bytes;
    }
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
};

// Puts `handle` in place of one standard stream for the test's length. The C runtime keeps
// its own copy of the handles, so GoogleTest's printing is not redirected.
class StandardHandle {
public:
    StandardHandle(DWORD which, HANDLE handle) : which_(which), original_(GetStdHandle(which)) {
        SetStdHandle(which_, handle);
    }
    ~StandardHandle() { SetStdHandle(which_, original_); }

private:
    DWORD which_;
    HANDLE original_;
};

const std::string banner_line = "世界线变动率：1.1.0.61745723\n";

TEST(WindowsConsoleIo, OutputReachesAPipeAsUtf8Bytes) {
    Pipe out;
    Pipe err;
    {
        StandardHandle stdout_swap(STD_OUTPUT_HANDLE, out.write_end);
        StandardHandle stderr_swap(STD_ERROR_HANDLE, err.write_end);
        write_stdout(banner_line);
        write_stdout("请输入文件前数字序号：");
        write_stderr("配置文件“configure.json”无法读取\n");
    }
    out.close_write();
    err.close_write();
    EXPECT_EQ(out.drain(), banner_line + "请输入文件前数字序号：");
    EXPECT_EQ(err.drain(), "配置文件“configure.json”无法读取\n");
}

TEST(WindowsConsoleIo, LinesFromAPipeKeepFullWidthDigitsAndChineseNames) {
    Pipe in;
    const std::string typed =
        "\xEF\xBC\x92\r\n"  // full-width digit two, CR LF
        "小星星.mid\n"
        "\n"
        "　-1　\r\n"  // ideographic spaces around -1
        "no line end";
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(in.write_end, typed.data(), static_cast<DWORD>(typed.size()), &written, nullptr));
    in.close_write();

    StandardHandle stdin_swap(STD_INPUT_HANDLE, in.read_end);
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) {
        system_types::Result<system_types::ConsoleLine> line = read_stdin_line();
        ASSERT_TRUE(line.ok()) << line.reason();
        if (line->status != system_types::ReadStatus::line) {
            EXPECT_EQ(line->status, system_types::ReadStatus::end_of_input);
            break;
        }
        lines.push_back(line->text);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"\xEF\xBC\x92", "小星星.mid", "", "　-1　",
                                               "no line end"}));
    system_types::Result<system_types::ConsoleLine> after_end = read_stdin_line();
    ASSERT_TRUE(after_end.ok()) << after_end.reason();
    EXPECT_EQ(after_end->status, system_types::ReadStatus::end_of_input);
}

TEST(WindowsConsoleIo, UnreadableInputSaysWhatFailed) {
    Pipe in;
    // The writing end of a pipe cannot be read from.
    StandardHandle stdin_swap(STD_INPUT_HANDLE, in.write_end);
    system_types::Result<system_types::ConsoleLine> line = read_stdin_line();
    ASSERT_FALSE(line.ok());
    EXPECT_EQ(line.reason().rfind("标准输入读取失败：", 0), 0U) << line.reason();
}

TEST(WindowsConsoleIo, MissingStreamIsToldApartAndOutputGoesNowhere) {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        // An answer waits in the input, where there is one.
        Pipe in;
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(in.write_end, "7\n", 2, &written, nullptr));
        StandardHandle stdin_swap(STD_INPUT_HANDLE, in.read_end);
        StandardHandle missing(which, nullptr);
        EXPECT_FALSE(standard_streams_present()) << "stream " << which;
        EXPECT_EQ(standard_input_present(), which != STD_INPUT_HANDLE) << "stream " << which;
        // Only a missing input leaves no line to read.
        system_types::Result<system_types::ConsoleLine> line = read_stdin_line();
        ASSERT_TRUE(line.ok()) << line.reason();
        if (which == STD_INPUT_HANDLE) {
            EXPECT_EQ(line->status, system_types::ReadStatus::no_stream);
        } else {
            EXPECT_EQ(line->status, system_types::ReadStatus::line) << "stream " << which;
            EXPECT_EQ(line->text, "7") << "stream " << which;
        }
        write_stdout("无处可写\n");
        write_stderr("无处可写\n");
    }
}

}  // namespace
}  // namespace velmora::platform
