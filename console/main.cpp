#include "menu_loop.h"

int main() { velmora::console_main(); }
