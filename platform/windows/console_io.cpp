#include "velmora/platform/console_io.h"

#include <windows.h>

#include <string>

namespace velmora::platform {
namespace {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                     nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                        length, nullptr, nullptr);
    return utf8;
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A real console gets UTF-16 through WriteConsoleW, whatever its code page; a pipe or a file
// gets the UTF-8 bytes unchanged.
void write_to(DWORD which, std::string_view utf8) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    if (is_console(handle)) {
        std::wstring wide = widen(utf8);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    while (!utf8.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        utf8.remove_prefix(written);
    }
}

std::string last_error_text() {
    DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = buffer ? narrow(buffer) : "error " + std::to_string(code);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

void write_stdout(std::string_view utf8) { write_to(STD_OUTPUT_HANDLE, utf8); }

void write_stderr(std::string_view utf8) { write_to(STD_ERROR_HANDLE, utf8); }

bool standard_streams_present() {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE handle = GetStdHandle(which);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
            return false;
        }
    }
    return true;
}

ConsoleLine read_stdin_line() {
    if (!standard_streams_present()) {
        return {ReadStatus::no_stream, {}, {}};
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    if (is_console(input)) {
        std::wstring wide;
        for (;;) {
            wchar_t unit = 0;
            DWORD got = 0;
            if (!ReadConsoleW(input, &unit, 1, &got, nullptr)) {
                return {ReadStatus::end_of_input, {}, "控制台读取失败：" + last_error_text()};
            }
            if (got == 0 || unit == 0x1A) {  // Ctrl+Z ends console input
                if (wide.empty()) {
                    return {ReadStatus::end_of_input, {}, {}};
                }
                break;
            }
            if (unit == L'\n') {
                break;
            }
            wide.push_back(unit);
        }
        line = narrow(wide);
    } else {
        for (;;) {
            char byte = 0;
            DWORD got = 0;
            if (!ReadFile(input, &byte, 1, &got, nullptr) || got == 0) {
                if (line.empty()) {
                    return {ReadStatus::end_of_input, {}, {}};
                }
                break;
            }
            if (byte == '\n') {
                break;
            }
            line.push_back(byte);
        }
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return {ReadStatus::line, std::move(line), {}};
}

}  // namespace velmora::platform
