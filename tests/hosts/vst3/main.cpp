#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The hosted plug-in talks to its host on the message thread, and the
// editor test runs the message loop: the framework is up for every test.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
