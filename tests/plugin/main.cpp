#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor starts a timer and the editor needs a message manager:
// every plug-in test runs with the framework initialised.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
