// XCB's XKB header, for C++: it is C and names a structure field `explicit`, which is renamed
// for this include only, as other C++ users of the header do.
#pragma once

#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
