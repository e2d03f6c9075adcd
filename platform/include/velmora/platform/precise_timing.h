// Wake-up precision for the thread that waits for the music's due times.
#pragma once

namespace velmora::platform {

// Asks the system to wake the calling thread as close to its deadlines as it can
// (Linux: a timer slack of 1 ns; Windows: 1 ms timer resolution for the process).
void use_precise_timers_on_this_thread();

}  // namespace velmora::platform
