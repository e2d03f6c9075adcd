#include "velmora/platform/elevation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relaunch_mark.h"

extern char** environ;

// The program that runs a command as root once the user agrees: pkexec, or a stand-in that
// a test build names instead.
#ifndef VELMORA_RELAUNCH_HELPER
#define VELMORA_RELAUNCH_HELPER "pkexec"
#endif

// Where a system install (the Debian package) puts the programs and Velmora's own polkit
// actions; empty in a build that is run from its build tree.
#ifndef VELMORA_INSTALLED_BINDIR
#define VELMORA_INSTALLED_BINDIR ""
#endif
#ifndef VELMORA_POLKIT_ACTIONS
#define VELMORA_POLKIT_ACTIONS ""
#endif

namespace velmora::platform {
namespace {

using linux_system::relaunch_mark;

constexpr const char* relaunch_helper = VELMORA_RELAUNCH_HELPER;
constexpr std::string_view installed_bindir = VELMORA_INSTALLED_BINDIR;
constexpr const char* polkit_actions = VELMORA_POLKIT_ACTIONS;

// pkexec starts its program in root's home folder with a minimal environment. env(1) between
// the two gives the copy back the working folder, the display and the mark of a relaunch.
constexpr const char* env_program = "/usr/bin/env";
constexpr const char* relaunch_variable = "VELMORA_RELAUNCHED";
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

// This process's arguments as it was started, its own path first; empty when unreadable.
std::vector<std::string> own_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// An argv for exec or spawn: pointers into `command`, which must outlive it.
std::vector<char*> argument_vector(std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (std::string& argument : command) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// True when `executable` is an installed program whose polkit action is installed too: then
// pkexec, given its path, asks with Velmora's own message and keeps the display for it.
bool has_own_polkit_action(const std::string& executable) {
    if (installed_bindir.empty()) {
        return false;
    }
    std::string_view folder(executable);
    folder = folder.substr(0, folder.rfind('/'));
    return folder == installed_bindir && ::access(polkit_actions, R_OK) == 0;
}

// pkexec takes this process's place: whoever started the program (a shell, the terminal of a
// menu entry) waits for the copy, and pkexec has a living parent. The action's allow_gui keeps
// only DISPLAY and XAUTHORITY, so the folder goes after the mark. Returns only on failure.
Outcome become_pkexec(const std::string& executable, const std::string& folder,
                      const std::vector<std::string>& arguments) {
    std::string cookies = display_value("XAUTHORITY");
    if (!cookies.empty() && ::setenv("XAUTHORITY", cookies.c_str(), 0) != 0) {
        return Failure{failure_text("无法请求管理员权限", errno)};
    }
    std::vector<std::string> command = {relaunch_helper, executable, relaunch_mark, folder};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argument_vector(command);
    ::execvp(argv[0], argv.data());
    return Failure{failure_text("无法请求管理员权限", errno)};
}

}  // namespace

bool process_is_elevated() {
    return ::geteuid() == 0;
}

bool started_by_relaunch() {
    const char* mark = std::getenv(relaunch_variable);
    if (mark != nullptr && std::string_view(mark) == "1") {
        return true;
    }
    std::vector<std::string> arguments = own_arguments();
    return arguments.size() >= 2 && arguments[1] == relaunch_mark;
}

// env --chdir has started the copy of a build-tree program in the right folder already; the
// copy of an installed one has the folder after the mark.
Outcome enter_relaunch_directory() {
    std::vector<std::string> arguments = own_arguments();
    if (arguments.size() < 2 || arguments[1] != relaunch_mark) {
        return {};
    }
    if (arguments.size() < 3) {
        return Failure{"重新启动时没有收到原来的工作目录"};
    }
    if (::chdir(arguments[2].c_str()) != 0) {
        return Failure{failure_text("无法进入原来的工作目录 " + arguments[2], errno)};
    }
    return {};
}

Outcome relaunch_elevated(const std::vector<std::string>& arguments) {
    std::optional<std::string> executable = own_executable();
    if (!executable) {
        return Failure{failure_text("找不到本程序的可执行文件", errno)};
    }
    std::optional<std::string> folder = working_directory();
    if (!folder) {
        return Failure{failure_text("无法取得当前工作目录", errno)};
    }
    if (has_own_polkit_action(*executable)) {
        return become_pkexec(*executable, *folder, arguments);
    }
    std::vector<std::string> command = {relaunch_helper, env_program, "--chdir=" + *folder};
    for (const char* name : display_variables) {
        std::string value = display_value(name);
        if (!value.empty()) {
            command.push_back(std::string(name) + "=" + value);
        }
    }
    command.push_back(std::string(relaunch_variable) + "=1");
    command.push_back(*executable);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argument_vector(command);

    // pkexec refuses to serve a caller whose parent has ended ("dead parents"), yet this
    // process must end at once: a forked child stays behind as pkexec's parent until it ends.
    pid_t keeper = ::fork();
    if (keeper < 0) {
        return Failure{failure_text("无法请求管理员权限", errno)};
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
