// Keeps the DSP library non-empty while it has headers only.
