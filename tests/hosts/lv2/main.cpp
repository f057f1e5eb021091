// Runs the LV2 host tests, or, as
//   quenmire_lv2_host save-state FOLDER id=value...
// saves a state of the plug-in with those settings for other hosts to load.
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>

namespace
{
int saveState (int argc, char** argv)
{
    const char* bundle = std::getenv ("QUENMIRE_LV2");
    lv2host::Plugin plugin (bundle != nullptr ? bundle : QUENMIRE_LV2_BUNDLE, QUENMIRE_LV2_URI);
    lv2host::Instance instance (plugin, 48000.0, 512);
    if (! instance.valid() || ! instance.switchUpdateCheckOff())
    {
        std::cerr << "save-state: cannot instantiate the plug-in\n";
        return 1;
    }
    for (int i = 3; i < argc; ++i)
    {
        const std::string setting = argv[i];
        const auto equals = setting.find ('=');
        if (equals == std::string::npos)
        {
            std::cerr << "save-state: expected id=value, got " << setting << "\n";
            return 2;
        }
        instance.setParameter (setting.substr (0, equals), std::stof (setting.substr (equals + 1)));
    }
    float none[1] {};
    const float* in[] { none, none };
    float* out[] { none, none };
    instance.run (in, out, 1);
    return instance.saveState (argv[2]) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 3 && std::strcmp (argv[1], "save-state") == 0)
        return saveState (argc, argv);
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
