#pragma once

#include <cstdio>

namespace ostra::render
{
// A one-line progress bar on standard error, redrawn in place whenever the
// whole percentage changes. A disabled bar prints nothing.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled, std::FILE* stream = stderr) noexcept;
    ~ProgressBar();

    void update (double fraction) noexcept;

    // Ends the bar's line so that whatever follows starts on a new one.
    void finish() noexcept;

private:
    bool enabled;
    std::FILE* stream;
    int shownPercent = -1;
};
} // namespace ostra::render
