#include "velmora/platform/file_replace.h"

#include <windows.h>

#include <algorithm>

#include "windows_text.h"

namespace velmora::platform {
namespace {

// `what`, "：" and the system's text for the calling thread's last error.
std::string failure_text(const std::string& what) {
    return what + "：" + windows::system_error_text(GetLastError());
}

}  // namespace

system_types::Outcome replace_file(const std::filesystem::path& path, std::string_view bytes) {
    // The process id keeps two programs that save at the same moment apart.
    std::filesystem::path temporary = path;
    temporary += L".tmp-" + std::to_wstring(GetCurrentProcessId());

    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return system_types::Failure{failure_text("无法创建临时文件 " + temporary.u8string())};
    }
    system_types::Outcome replaced;
    while (!bytes.empty() && replaced.ok()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            replaced =
                system_types::Failure{failure_text("无法写入临时文件 " + temporary.u8string())};
        } else {
            bytes.remove_prefix(written);
        }
    }
    if (replaced.ok() && !FlushFileBuffers(file)) {
        replaced = system_types::Failure{
            failure_text("无法把临时文件 " + temporary.u8string() + " 写到磁盘")};
    }
    CloseHandle(file);
    if (replaced.ok() && !MoveFileExW(temporary.c_str(), path.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        replaced = system_types::Failure{failure_text("无法把临时文件改名为 " + path.u8string())};
    }
    if (!replaced.ok()) {
        DeleteFileW(temporary.c_str());
    }
    return replaced;
}

}  // namespace velmora::platform
