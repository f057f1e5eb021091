// Feeds arbitrary bytes to the processor's state restore.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = FuzzProcessor::get().processor;
    p.setStateInformation (data, (int) size);
    checkProcessorIsSound (p);
    checkStateRoundTrips (p);
    return 0;
}
