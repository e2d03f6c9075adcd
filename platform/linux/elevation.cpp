#include "velmora/platform/elevation.h"
