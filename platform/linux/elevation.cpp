#include "velmora/platform/elevation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

// The program that runs a command as root once the user agrees: pkexec, or a stand-in that
// a test build names instead.
#ifndef VELMORA_RELAUNCH_HELPER
#define VELMORA_RELAUNCH_HELPER "pkexec"
#endif

namespace velmora::platform {
namespace {

constexpr const char* relaunch_helper = VELMORA_RELAUNCH_HELPER;

// pkexec starts its program in root's home folder with a minimal environment. env(1) between
// the two gives the copy back the working folder, the display and the mark of a relaunch.
constexpr const char* env_program = "/usr/bin/env";
constexpr const char* relaunch_mark = "VELMORA_RELAUNCHED";
constexpr const char* display_variables[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY",
                                             "XDG_RUNTIME_DIR"};

std::string failure_text(const std::string& what, int code) {
    return what + "：" + std::strerror(code);
}

// The full path of this process's executable file, or nothing (errno says why).
std::optional<std::string> own_executable() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The working directory, or nothing (errno says why).
std::optional<std::string> working_directory() {
    std::string path(256, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) {
            return std::nullopt;
        }
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

// The value that the copy needs for display variable `name`; empty to leave it unset. X
// clients look for ~/.Xauthority when XAUTHORITY is unset, and root's home has none of the
// user's cookies, so the user's file is named then.
std::string display_value(std::string_view name) {
    if (const char* value = std::getenv(std::string(name).c_str())) {
        return value;
    }
    const char* home = std::getenv("HOME");
    if (name == "XAUTHORITY" && home != nullptr) {
        std::string cookies = std::string(home) + "/.Xauthority";
        if (::access(cookies.c_str(), F_OK) == 0) {
            return cookies;
        }
    }
    return {};
}

}  // namespace

bool process_is_elevated() {
    return ::geteuid() == 0;
}

bool started_by_relaunch() {
    const char* mark = std::getenv(relaunch_mark);
    return mark != nullptr && std::string_view(mark) == "1";
}

// env --chdir has started the copy in the right folder already.
system_types::Outcome enter_relaunch_directory() {
    return {};
}

system_types::Outcome relaunch_elevated(const std::vector<std::string>& arguments) {
    std::optional<std::string> executable = own_executable();
    if (!executable) {
        return system_types::Failure{failure_text("找不到本程序的可执行文件", errno)};
    }
    std::optional<std::string> folder = working_directory();
    if (!folder) {
        return system_types::Failure{failure_text("无法取得当前工作目录", errno)};
    }
    std::vector<std::string> command = {relaunch_helper, env_program, "--chdir=" + *folder};
    for (const char* name : display_variables) {
        std::string value = display_value(name);
        if (!value.empty()) {
            command.push_back(std::string(name) + "=" + value);
        }
    }
    command.push_back(std::string(relaunch_mark) + "=1");
    command.push_back(*executable);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // pkexec refuses to serve a caller whose parent has ended ("dead parents"), yet this
    // process must end at once: a forked child stays behind as pkexec's parent until it ends.
    pid_t keeper = ::fork();
    if (keeper < 0) {
        return system_types::Failure{failure_text("无法请求管理员权限", errno)};
    }
    if (keeper == 0) {
        pid_t helper = 0;
        if (::posix_spawnp(&helper, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    return {};
}

}  // namespace velmora::platform
