#include "Session/UpdateCheck.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor starts a timer and the editor needs a message manager:
// every plug-in test runs with the framework initialised.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();

    // An update check started by a test must not be cut off by the
    // framework's shutdown.
    for (int i = 0; i < 500 && ostra::UpdateCheck::inFlight() > 0; ++i)
        juce::Thread::sleep (10);
    return result;
}
