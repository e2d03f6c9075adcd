// The platform layer handed to the core: its key output, its timers, its file replacement and
// its console, installed as the core's system hooks.
#pragma once

namespace velmora {

// Installs the platform layer as the core's system hooks (install_system_hooks). Call it first
// thing in main, before any other thread runs.
void install_platform_hooks();

}  // namespace velmora
