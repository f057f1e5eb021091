#include "DSP/HalfBandKernels.h"

#include <initializer_list>

namespace ostra
{
namespace
{
bool processorHasAvx2Fma() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    // The run-time library also checks that the operating system saves the
    // wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

const HalfBandKernels* kernelsFor (SimdPath path) noexcept
{
    switch (path)
    {
        case SimdPath::portable: return portableHalfBandKernels();
        case SimdPath::sse2: return sse2HalfBandKernels();
        case SimdPath::avx2Fma: return processorHasAvx2Fma() ? avx2FmaHalfBandKernels() : nullptr;
    }
    return nullptr;
}
} // namespace

bool isSimdPathAvailable (SimdPath path) noexcept
{
    return kernelsFor (path) != nullptr;
}

SimdPath widestSimdPath() noexcept
{
    for (const auto path : { SimdPath::avx2Fma, SimdPath::sse2 })
        if (isSimdPathAvailable (path))
            return path;
    return SimdPath::portable;
}

const HalfBandKernels& halfBandKernels (SimdPath path) noexcept
{
    const auto* kernels = kernelsFor (path);
    return kernels != nullptr ? *kernels : *portableHalfBandKernels();
}
} // namespace ostra
