// The standard streams on Windows. A real console takes and gives UTF-16 through
// WriteConsoleW and ReadConsoleW, whatever its code page: the C runtime's printf and the
// console's own code page would garble the Chinese texts, full-width digits and file names.
// A pipe or a file carries the UTF-8 bytes unchanged.
#include "velmora/platform/console_io.h"

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "../common/byte_line_reader.h"
#include "windows_text.h"

namespace velmora::platform {
namespace {

// Ctrl+Z at the start of a console line ends the input, as it does for the system's tools.
constexpr wchar_t console_end_of_input = 0x1A;

// How long a console read that Ctrl+C has cut short waits before it reads again: the control
// handler, on a thread of its own, ends the process meanwhile.
constexpr DWORD interrupted_read_pause_ms = 200;

std::mutex notice_mutex;
std::function<void()> interrupt_notice;  // guarded by notice_mutex

BOOL WINAPI on_console_interrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    std::function<void()> notice;
    {
        std::lock_guard lock(notice_mutex);
        notice = interrupt_notice;
    }
    if (!notice) {
        return FALSE;  // the system's own handler ends the process
    }
    // No key to release first: Windows keeps no key of ours down once the process has gone
    // (release_keys_at_system does nothing here).
    notice();
    // Ended here, with the status of the system's own handler, so that nothing that the main
    // thread does after its read was cut short comes after the notice.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool handle_present(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle_present(handle) && GetConsoleMode(handle, &mode) != FALSE;
}

void write_to(DWORD which, std::string_view utf8) {
    HANDLE handle = GetStdHandle(which);
    if (!handle_present(handle)) {
        return;
    }
    if (is_console(handle)) {
        std::wstring wide = windows::wide_from_utf8(utf8);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    while (!utf8.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) ||
            written == 0) {
            return;  // a closed pipe: the text goes nowhere
        }
        utf8.remove_prefix(written);
    }
}

// One line typed into the console, as UTF-16 code units; the console hands over whole lines.
system_types::Result<system_types::ConsoleLine> read_console_line(HANDLE input) {
    std::wstring wide;
    for (;;) {
        wchar_t unit = 0;
        DWORD got = 0;
        SetLastError(ERROR_SUCCESS);
        if (!ReadConsoleW(input, &unit, 1, &got, nullptr)) {
            return system_types::Failure{"控制台输入读取失败：" +
                                         windows::system_error_text(GetLastError())};
        }
        if (got == 0 && GetLastError() == ERROR_OPERATION_ABORTED) {
            // Ctrl+C: not the end of the input; the control handler ends the process.
            Sleep(interrupted_read_pause_ms);
            continue;
        }
        if (got == 0) {
            if (wide.empty()) {
                return system_types::ConsoleLine{system_types::ReadStatus::end_of_input, {}};
            }
            break;
        }
        if (unit == L'\n') {
            break;
        }
        wide.push_back(unit);
    }
    if (!wide.empty() && wide.back() == L'\r') {
        wide.pop_back();
    }
    if (!wide.empty() && wide.front() == console_end_of_input) {
        return system_types::ConsoleLine{system_types::ReadStatus::end_of_input, {}};
    }
    return system_types::ConsoleLine{system_types::ReadStatus::line, windows::utf8_from_wide(wide)};
}

// One line of UTF-8 bytes from a pipe or a file, read byte by byte so that nothing after the
// line is taken from the stream.
system_types::Result<system_types::ConsoleLine> read_byte_line(HANDLE input) {
    return detail::read_line_from_bytes(
        [input](char& byte) -> system_types::Result<detail::ByteRead> {
            DWORD got = 0;
            if (!ReadFile(input, &byte, 1, &got, nullptr)) {
                DWORD code = GetLastError();
                if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) {
                    return system_types::Failure{"标准输入读取失败：" +
                                                 windows::system_error_text(code)};
                }
                got = 0;  // the writing end has closed the pipe: the input has ended
            }
            return got == 0 ? detail::ByteRead::end : detail::ByteRead::byte;
        });
}

}  // namespace

void write_stdout(std::string_view utf8) {
    write_to(STD_OUTPUT_HANDLE, utf8);
}

void write_stderr(std::string_view utf8) {
    write_to(STD_ERROR_HANDLE, utf8);
}

bool standard_streams_present() {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (!handle_present(GetStdHandle(which))) {
            return false;
        }
    }
    return true;
}

bool standard_input_present() {
    return handle_present(GetStdHandle(STD_INPUT_HANDLE));
}

void set_interrupt_notice(std::function<void()> notice) {
    static const bool installed = SetConsoleCtrlHandler(on_console_interrupt, TRUE) != FALSE;
    static_cast<void>(installed);
    std::lock_guard lock(notice_mutex);
    interrupt_notice = std::move(notice);
}

bool standard_output_is_terminal() {
    return is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

system_types::Result<system_types::ConsoleLine> read_stdin_line() {
    if (!standard_input_present()) {
        return system_types::ConsoleLine{system_types::ReadStatus::no_stream, {}};
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    return is_console(input) ? read_console_line(input) : read_byte_line(input);
}

void hold_own_console_before_exit() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD processes[2] = {};
    // One process on the console: it was made for this one, which Explorer started.
    if (GetConsoleProcessList(processes, 2) != 1 || !is_console(input)) {
        return;
    }
    write_stdout("按回车键关闭窗口……");
    FlushConsoleInputBuffer(input);
    // Any end of the read, Enter or a failure, lets the console close.
    static_cast<void>(read_console_line(input));
}

}  // namespace velmora::platform
