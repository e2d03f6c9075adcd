// The platform layer's results: the shared Outcome and Result, under the name that the
// platform's headers have always used.
#pragma once

#include "velmora/system_types/outcome.h"
