#include "velmora/platform/elevation.h"

// <windows.h> first: shellapi.h and shlobj.h use its types.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "relaunch_mark.h"
#include "windows_text.h"

namespace velmora::platform {
namespace {

// An elevated start does not reliably keep ShellExecuteW's directory, so the copy enters the
// directory that follows the mark itself (program_arguments leaves the two out).
using windows::relaunch_mark;

// `what`, "：" and the system's text for error `code`.
std::string failure_text(const std::string& what, DWORD code) {
    return what + "：" + windows::system_error_text(code);
}

std::vector<std::wstring> command_line_arguments() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> result;
    if (arguments != nullptr) {
        result.assign(arguments, arguments + count);
        LocalFree(arguments);
    }
    return result;
}

// The full path of this process's executable file; empty on failure.
std::wstring own_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
}

// The working directory; empty on failure.
std::wstring working_directory() {
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) {
        return {};
    }
    std::wstring path(size, L'\0');
    DWORD length = GetCurrentDirectoryW(size, path.data());
    if (length == 0 || length >= size) {
        return {};
    }
    path.resize(length);
    return path;
}

// `text` as one command-line argument that CommandLineToArgvW gives back unchanged:
// in quotation marks, with the backslashes before a quotation mark or the end doubled.
std::wstring quoted_argument(const std::wstring& text) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

}  // namespace

bool process_is_elevated() {
    return IsUserAnAdmin() != FALSE;
}

bool started_by_relaunch() {
    std::vector<std::wstring> arguments = command_line_arguments();
    return arguments.size() >= 2 && arguments[1] == relaunch_mark;
}

system_types::Outcome enter_relaunch_directory() {
    std::vector<std::wstring> arguments = command_line_arguments();
    if (arguments.size() < 2 || arguments[1] != relaunch_mark) {
        return {};
    }
    if (arguments.size() < 3) {
        return system_types::Failure{"重新启动时没有收到原来的工作目录"};
    }
    if (!SetCurrentDirectoryW(arguments[2].c_str())) {
        return system_types::Failure{failure_text(
            "无法进入原来的工作目录 " + windows::utf8_from_wide(arguments[2]), GetLastError())};
    }
    return {};
}

system_types::Outcome relaunch_elevated(const std::vector<std::string>& arguments) {
    std::wstring executable = own_executable();
    if (executable.empty()) {
        return system_types::Failure{failure_text("找不到本程序的可执行文件", GetLastError())};
    }
    std::wstring folder = working_directory();
    if (folder.empty()) {
        return system_types::Failure{failure_text("无法取得当前工作目录", GetLastError())};
    }
    std::wstring parameters = std::wstring(relaunch_mark) + L" " + quoted_argument(folder);
    for (const std::string& argument : arguments) {
        parameters += L" " + quoted_argument(windows::wide_from_utf8(argument));
    }
    // ShellExecuteW returns once the user has answered the elevation prompt; a value of 32
    // or less is a failure (the prompt declined included).
    HINSTANCE result = ShellExecuteW(nullptr, L"runas", executable.c_str(), parameters.c_str(),
                                     folder.c_str(), SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(result) <= 32) {
        return system_types::Failure{failure_text("请求管理员权限失败", GetLastError())};
    }
    return {};
}

}  // namespace velmora::platform
