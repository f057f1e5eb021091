#include "ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ostra::render
{
namespace
{
constexpr int barWidth = 40;
}

ProgressBar::ProgressBar (bool isEnabled, std::FILE* output) noexcept
    : enabled (isEnabled), stream (output)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update (double fraction) noexcept
{
    if (! enabled)
        return;

    const int percent = (int) std::floor (std::clamp (fraction, 0.0, 1.0) * 100.0);
    if (percent == shownPercent)
        return;
    shownPercent = percent;

    const int filled = percent * barWidth / 100;
    std::fprintf (stream, "\rrendering [%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (barWidth - filled), '.').c_str(), percent);
    std::fflush (stream);
}

void ProgressBar::finish() noexcept
{
    if (enabled && shownPercent >= 0)
        std::fputc ('\n', stream);
    shownPercent = -1;
    enabled = false;
}
} // namespace ostra::render
