# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread).
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#         -DVELMORA_WINDOWS_QT=<Qt for Windows, from scripts/windows/build_qt.sh>
#   (or -DVELMORA_WITH_QT=OFF for what needs no Qt)
# The programs link libgcc, libstdc++, winpthread and the static Qt statically, so they need
# no DLL beside them. Tests run through wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
# Qt for Windows lives in a folder of its own; its host tools (moc, rcc, uic) run here.
set(VELMORA_WINDOWS_QT "" CACHE PATH "Qt 5 built for Windows (scripts/windows/build_qt.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WINDOWS_QT)
if(VELMORA_WINDOWS_QT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${VELMORA_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# nlohmann-json is header-only and comes from the build machine, through a folder that holds
# it alone: -I/usr/include would put glibc's headers in front of MinGW's.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross/nlohmann_json CACHE PATH
    "Config of the build machine's nlohmann-json headers for the cross-build")

find_program(VELMORA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELMORA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_WINE})
endif()
# GoogleTest lists a program's tests when ctest runs, so that building needs no wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
