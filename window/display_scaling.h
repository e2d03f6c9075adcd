// The window edition follows the display's scale (125 %, 150 %, 200 %, …): Qt draws the window,
// its texts and its warning boxes at that factor, so that the 360×400 window keeps its layout
// and only grows. At 100 % nothing changes.
#pragma once

namespace velmora {

// Turns on Qt's scaling by the display's exact factor (not rounded to a whole number) when the
// desktop sets a scale. Call before the QApplication is made.
void enable_display_scaling();

// Whether the desktop says how large its texts and windows are: on Windows always (its
// display setting); on X11 when the display's resources hold Xft.dpi, as desktops set it.
// Without that an X server's physical DPI (Xvfb says 100) is no scale a user chose, and the
// window stays as it was.
bool desktop_sets_a_scale();

}  // namespace velmora
