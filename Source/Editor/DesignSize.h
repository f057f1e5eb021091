#pragma once

namespace ostra
{
// Design size of the page in CSS pixels; the editor scale (50..200 %) sizes
// the window as a percentage of it. The page's own copy is written from
// these values into WebUI/lib/param-table.js.
inline constexpr int designWidth = 1220;
inline constexpr int designHeight = 1008;
} // namespace ostra
