// Writes the application manifest of a program, its resource RT_MANIFEST 1 as Windows reads it
// at start, to the standard output as it stands in the file.
//   manifest_reader PROGRAM.exe
// Exit status 0 when written, 1 when the program cannot be opened, 3 when it has no manifest,
// 2 on misuse.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: manifest_reader PROGRAM.exe\n", stderr);
        return 2;
    }
    // Its resources only: nothing of the program runs.
    HMODULE program =
        LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (program == nullptr) {
        std::fprintf(stderr, "LoadLibraryExW failed: error %lu\n", GetLastError());
        return 1;
    }
    // CREATEPROCESS_MANIFEST_RESOURCE_ID and RT_MANIFEST, as wide-character names.
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = found != nullptr ? LoadResource(program, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        std::fprintf(stderr, "no manifest resource: error %lu\n", GetLastError());
        return 3;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(bytes, 1, SizeofResource(program, found), stdout);
    std::fflush(stdout);
    return 0;
}
