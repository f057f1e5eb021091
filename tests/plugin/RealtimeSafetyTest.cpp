// processBlock must never touch the heap: a replaced global operator new
// counts allocations made on this thread while the counter is armed.

#include "DSP/Oversampler.h"
#include "ProcessorFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
thread_local bool countingAllocations = false;
std::atomic<int> allocationsSeen { 0 };

void* allocate (std::size_t size)
{
    if (countingAllocations)
        allocationsSeen.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct ScopedAllocationCounter
{
    ScopedAllocationCounter()
    {
        allocationsSeen = 0;
        countingAllocations = true;
    }
    ~ScopedAllocationCounter() { countingAllocations = false; }
};
} // namespace

// GCC 12 at -O1 (the sanitizer builds) inlines these into the framework's
// and the test library's code and then takes malloc-and-free for a
// mismatched new and free; the pairs are matched here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
#pragma GCC diagnostic pop

namespace
{
class RealtimeSafety : public ProcessorFixture
{};
} // namespace

TEST_F (RealtimeSafety, CounterSeesAllocations)
{
    ScopedAllocationCounter counter;
    auto* p = new int (3);
    delete p;
    EXPECT_EQ (allocationsSeen.load(), 1);
}

TEST_F (RealtimeSafety, ProcessBlockNeverAllocatesInAnyMode)
{
    set ("clipDrive", 9.0f);
    set ("chaosOn", 1.0f);
    set ("chaosAmount", 80.0f);
    set ("punchAmount", 60.0f);
    set ("targetOn", 1.0f);
    prepare (48000.0, 256);

    auto input = makeSignal (2, 256, [] (int ch, int i) { return 0.9f * std::sin (0.05f * (float) i + (float) ch); });
    struct Step
    {
        const char* id;
        float value;
    };
    const Step steps[] = {
        { "oversampling", 0.0f }, { "oversampling", 4.0f }, { "oversampling", 1.0f }, { "bypass", 1.0f },
        { "bypass", 0.0f },       { "clipMonitor", 1.0f },  { "delta", 1.0f },        { "clipMonitor", 0.0f },
        { "punchMonitor", 1.0f }, { "truePeak", 0.0f },     { "charOn", 0.0f },       { "oversampling", 3.0f },
        { "truePeak", 1.0f }, // the detector catches up on the samples it missed
    };

    int totalAllocations = 0;
    for (const auto& step : steps)
    {
        set (step.id, step.value);
        for (int block = 0; block < 20; ++block)
        {
            auto buffer = input; // copied outside the counted region
            ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);
            totalAllocations += allocationsSeen.load();
        }
        // Blocks longer than prepared and empty blocks, too.
        juce::AudioBuffer<float> longBlock (2, 1000);
        longBlock.clear();
        juce::AudioBuffer<float> empty (2, 0);
        {
            ScopedAllocationCounter counter;
            processor.processBlock (longBlock, midi);
            processor.processBlock (empty, midi);
            totalAllocations += allocationsSeen.load();
        }
    }
    EXPECT_EQ (totalAllocations, 0);
}

// The half-band oversampler that is to replace the framework's: after
// preparation, up- and down-sampling at every factor, on every instruction
// set, in blocks of every length up to the prepared one, never allocate.
TEST (RealtimeSafetyOfOversampler, UpAndDownNeverAllocate)
{
    std::vector<float> left (256, 0.5f), right (256, -0.25f);
    const float* in[] = { left.data(), right.data() };
    float* out[] = { left.data(), right.data() };
    int totalAllocations = 0, blocks = 0;
    for (int stages = 1; stages <= ostra::Oversampler::maxStages; ++stages)
    {
        ostra::Oversampler os;
        os.prepare (stages, 2, 256);
        for (const auto path : { ostra::SimdPath::portable, ostra::SimdPath::sse2, ostra::SimdPath::avx2Fma })
        {
            if (! os.useSimdPath (path))
                continue;
            for (const int n : { 256, 1, 77, 0, 256 })
            {
                ScopedAllocationCounter counter;
                os.upsample (in, 2, n);
                os.downsample (out, 2, n);
                os.reset();
                totalAllocations += allocationsSeen.load();
                ++blocks;
            }
        }
    }
    EXPECT_GE (blocks, 4 * 5);
    EXPECT_EQ (totalAllocations, 0);
}
