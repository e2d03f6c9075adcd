// A source for the stand-in static libraries; nothing is built from it.
