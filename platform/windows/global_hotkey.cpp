#include "velmora/platform/global_hotkey.h"
