#include "ProgressBar.h"

#include <algorithm>
#include <cmath>

namespace ostra::render
{
namespace
{
constexpr int barWidth = 40;
}

ProgressBar::ProgressBar (bool isEnabled, std::FILE* output) noexcept : enabled (isEnabled), stream (output) {}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update (double fraction, const std::string& detail)
{
    if (! enabled)
        return;

    const int percent = (int) std::floor (std::clamp (fraction, 0.0, 1.0) * 100.0);
    if (percent == shownPercent && detail == shownDetail)
        return;
    shownPercent = percent;
    shownDetail = detail;

    const int filled = percent * barWidth / 100;
    char figure[8];
    std::snprintf (figure, sizeof (figure), "%3d%%", percent);
    std::string line = "rendering [" + std::string ((size_t) filled, '#')
        + std::string ((size_t) (barWidth - filled), '.') + "] " + figure;
    if (! detail.empty())
        line += "  " + detail;

    // A shorter line than the last one must also blank what is left of it.
    const auto width = line.size();
    if (width < shownWidth)
        line += std::string (shownWidth - width, ' ');
    shownWidth = width;

    std::fprintf (stream, "\r%s", line.c_str());
    std::fflush (stream);
}

void ProgressBar::clear() noexcept
{
    if (! enabled || shownPercent < 0)
        return;
    std::fprintf (stream, "\r%*s\r", (int) shownWidth, "");
    std::fflush (stream);
    shownPercent = -1;
    shownDetail.clear();
    shownWidth = 0;
}

void ProgressBar::finish() noexcept
{
    if (enabled && shownPercent >= 0)
        std::fputc ('\n', stream);
    shownPercent = -1;
    enabled = false;
}
} // namespace ostra::render
