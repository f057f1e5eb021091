// Loads arbitrary bytes as a user preset file.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& fuzz = FuzzProcessor::get();
    auto& presets = fuzz.processor.getSession().getPresetManager();
    presets.ensureFoldersExist();
    // The input bytes become the user preset named fuzz, replacing the previous input's file,
    // because one processor and one folder serve the whole fuzzing run.
    presets.fileForPreset ("fuzz").replaceWithData (data, size);

    presets.load ("Init");
    presets.load ("fuzz");
    checkProcessorIsSound (fuzz.processor);
    checkStateRoundTrips (fuzz.processor);
    return 0;
}
