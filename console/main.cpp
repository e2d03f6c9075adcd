#include "elevated_start.h"
#include "menu_loop.h"

int main() {
    return velmora::run_elevated([]() -> int { velmora::console_main(); });
}
