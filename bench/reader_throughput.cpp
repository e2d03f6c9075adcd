// Opens a MIDI file, runs the octave analysis over its tracks and walks its play order with
// no waits, as a play does before its first key event. Prints the time each round took and
// the process's peak memory.
// Usage: velmora_bench_reader <file> [rounds]
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform_parts.h"
#include "process_usage.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/instrument.h"

int main(int argc, char** argv) {
    velmora::hand_platform_to_core();
    if (argc < 2) {
        std::fprintf(stderr, "用法：velmora_bench_reader <文件> [轮数]\n");
        return 2;
    }
    const std::filesystem::path path = std::filesystem::u8path(argv[1]);
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 10;
    std::vector<double> round_ms;
    const long faults_before = velmora::bench::minor_page_faults();
    std::size_t messages = 0;
    double checksum = 0.0;
    try {
        for (int round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            const velmora::MidiFile file = velmora::MidiFile::open(path);
            checksum += velmora::get_base_note(file.tracks());
            velmora::PlayOrder order = file.play_order();
            velmora::ScheduledMessage at{};
            messages = 0;
            while (order.next(at)) {
                checksum += file.message(at).note() + at.seconds;
                ++messages;
            }
            round_ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const long faults_per_round = (velmora::bench::minor_page_faults() - faults_before) / rounds;
    std::printf(
        "median_ms=%.2f min_ms=%.2f peak_rss_mib=%.1f page_faults_per_round=%ld messages=%zu "
        "checksum=%.0f\n",
        velmora::bench::percentile(round_ms, 0.5), velmora::bench::percentile(round_ms, 0.0),
        velmora::bench::peak_resident_mib(), faults_per_round, messages, checksum);
    return 0;
}
