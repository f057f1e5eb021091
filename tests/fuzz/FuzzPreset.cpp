// Loads arbitrary bytes as a user preset file.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& fuzz = FuzzProcessor::get();
    auto& presets = fuzz.processor.getPresetManager();
    presets.ensureFoldersExist();
    presets.fileForPreset ("fuzz").replaceWithData (data, size);

    presets.loadPreset ({ "Init" });
    presets.loadPreset ({ "fuzz" });
    checkStateRoundTrips (fuzz.processor);
    return 0;
}
