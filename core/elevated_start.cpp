#include "elevated_start.h"
