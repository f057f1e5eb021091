#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor starts a timer, which needs the framework's message system.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
