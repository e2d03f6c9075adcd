// The platform layer handed to the core: its key output, its console, its waits for due times,
// its file replacement, its 2 MB pages and its window focus.
#pragma once

namespace velmora {

// Hands the platform layer's key output, console streams, due-time waits, file replacement,
// large pages and window focus to the core for the rest of the process. Call it first thing in
// main, before any other thread runs; a test calls it when it wants the real system.
void hand_platform_to_core();

// Hands only the platform layer's console streams to the core, for a test that reads what the
// program prints and sends its key events elsewhere.
void hand_platform_console_to_core();

// Hands only the platform layer's file replacement to the core, for a test that saves the
// settings.
void hand_platform_file_replacement_to_core();

}  // namespace velmora
