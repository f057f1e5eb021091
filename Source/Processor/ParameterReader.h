#pragma once

#include "Processor/Params.h"

#include <array>
#include <atomic>
#include <cmath>

namespace ostra
{
// One block's view of every parameter, read once at the start of the block.
struct ParameterValues
{
    std::array<float, params::count> values {};

    float operator[] (params::Index i) const noexcept { return values[i]; }
    float& operator[] (params::Index i) noexcept { return values[i]; }
    bool on (params::Index i) const noexcept { return values[i] > 0.5f; }

    // The oversampling choice index, truncated towards zero and kept in 0..4.
    int oversamplingIndex() const noexcept
    {
        const auto v = values[params::oversampling];
        const auto k = (int) std::trunc (v);
        return k < 0 ? 0 : (k > 4 ? 4 : k);
    }
};

// Holds a pointer to each parameter's live value and reads them without
// locking. A missing pointer, or a non-finite float or choice value, reads
// as the parameter's default.
class ParameterReader
{
public:
    void bind (params::Index i, const std::atomic<float>* value) noexcept { pointers[i] = value; }

    ParameterValues read() const noexcept
    {
        ParameterValues p;
        for (std::size_t i = 0; i < params::count; ++i)
            p.values[i] = readOne ((params::Index) i);
        return p;
    }

    float readOne (params::Index i) const noexcept
    {
        const auto& spec = params::all[i];
        if (pointers[i] == nullptr)
            return spec.defaultValue;

        const auto v = pointers[i]->load (std::memory_order_relaxed);
        if (spec.kind != params::Kind::boolean && ! std::isfinite (v))
            return spec.defaultValue;
        return v;
    }

private:
    std::array<const std::atomic<float>*, params::count> pointers {};
};
} // namespace ostra
