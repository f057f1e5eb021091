#pragma once

#include <cstdio>
#include <string>

namespace ostra::render
{
// Renders of less audio than this finish before a progress bar would be of
// use.
inline constexpr double progressThresholdSeconds = 5.0;

// A one-line progress bar on standard error, redrawn in place whenever the
// whole percentage or the detail after it changes. A disabled bar prints
// nothing.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled, std::FILE* stream = stderr) noexcept;
    ~ProgressBar();

    void update (double fraction, const std::string& detail = {});

    // Blanks the bar's line and returns to its start, so that other text can
    // be printed there; the next update draws the bar again.
    void clear() noexcept;

    // Ends the bar's line so that whatever follows starts on a new one.
    void finish() noexcept;

private:
    bool enabled;
    std::FILE* stream;
    int shownPercent = -1;
    std::string shownDetail;
    std::size_t shownWidth = 0;
};
} // namespace ostra::render
