// Writes the MIDI files the project generates: the demo tune, benchmark inputs, fuzzing seeds.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "generated_files.h"

namespace {

constexpr const char* usage =
    "用法：\n"
    "  velmora_make_midi demo <文件> [移调半音数] [drums]   演示曲《小星星》，可移到别的调、加鼓\n"
    "  velmora_make_midi throughput <文件> [音符消息数] [音轨数]  读取速度测试（默认 "
    "1000000、16）\n"
    "  velmora_make_midi timing <文件> [秒数] [间隔毫秒]      计时精度测试（默认 60、10）\n"
    "  velmora_make_midi seeds <文件夹>                   模糊测试的种子文件\n";

// Reads argv[index] as a whole number when it was given, otherwise fallback; std::stoi throws
// std::invalid_argument or std::out_of_range on text that is not a number, and the handler in main
// turns that into exit status 1.
int number_argument(int argc, char** argv, int index, int fallback) {
    return index < argc ? std::stoi(argv[index]) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    // Both the kind and the target are required; with fewer, the usage goes to stderr and the exit
    // status is 2, as for an unknown kind.
    if (argc < 3) {
        std::cerr << usage;
        return 2;
    }
    const std::string kind = argv[1];
    const std::filesystem::path target = std::filesystem::u8path(argv[2]);
    try {
        // Without a key argument the plain demo tune is written; any third argument, even 0, goes
        // through demo_tune_in_key.
        if (kind == "demo" && argc == 3) {
            velmora::demo_tune().write(target);
        } else if (kind == "demo") {
            // Drums are added only when the fourth argument is exactly "drums"; any other text
            // there adds none.
            bool drums = argc > 4 && std::string(argv[4]) == "drums";
            velmora::demo_tune_in_key(number_argument(argc, argv, 3, 0), drums).write(target);
        } else if (kind == "throughput") {
            velmora::throughput_file(number_argument(argc, argv, 3, 1000000),
                                     number_argument(argc, argv, 4, 16))
                .write(target);
        } else if (kind == "timing") {
            velmora::timing_file(number_argument(argc, argv, 3, 60),
                                 number_argument(argc, argv, 4, 10))
                .write(target);
        } else if (kind == "seeds") {
            // The folder and any missing parents are created first, and each seed is written under
            // it by its name.
            std::filesystem::create_directories(target);
            for (const auto& [name, file] : velmora::fuzz_seeds()) {
                file.write(target / name);
            }
        } else {
            std::cerr << usage;
            return 2;
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
