A ruler that floats over every window and measures in pixels.
