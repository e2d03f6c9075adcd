// Keeps Wine's desktop for the length of a test run.
//   wine_desktop_keeper <seconds>
// Under Wine a desktop process (explorer.exe) starts with the first program that uses
// windows, hotkeys or hooks, and ends a moment after the last such program has ended. Each
// test program would start a new one, which inherits the program's output and holds up the
// test runner until it ends. Started ahead of the tests, this program holds the desktop, and
// prints "ready" once it does (scripts/windows/start_desktop_keeper.sh waits for that).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    // Connects this process to the desktop, which starts the desktop process if need be.
    if (GetDesktopWindow() == nullptr) {
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) * 1000);
    return 0;
}
