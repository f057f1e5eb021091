// The audio thread and the message thread at work on one processor at the
// same time, as in a host: blocks keep being processed while the page polls
// the meters, reads every parameter, runs and cancels drive learns, moves
// parameters, and the host saves and restores the state. Under
// ThreadSanitizer (make tsan) this shows any data race between the two; in
// every build the audio stays finite and every answer stays sane.

#include "NativeCall.h"
#include "StateTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

TEST (Concurrency, AudioThreadAndMessageThreadShareOneProcessor)
{
    TempFolder temp;
    QuenmireAudioProcessor p (testOptions (temp.folder));
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop.load(); ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 1.5f * std::sin (0.05f * (float) (n * 256 + i) + (float) ch));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++nonFinite;
            ++blocks;
        }
    });

    int learnAnswers = 0;
    for (int round = 0; round < 40; ++round)
    {
        const auto meters = callNative (p, "getMeters");
        for (const auto& property : meters.getDynamicObject()->getProperties())
            EXPECT_TRUE (std::isfinite ((double) property.value)) << property.name.toString();
        callNative (p, "getAllParams");
        callNative (p, "getViewState");

        callNative (p, "learnBegin", {}, [&learnAnswers] (juce::var) { ++learnAnswers; });
        for (int tick = 0; tick < 5; ++tick)
            p.housekeepingTick();
        if (round % 2 == 0)
            callNative (p, "learnCancel");

        setParam (p, "clipDrive", (float) (round % 12));
        setParam (p, "oversampling", (float) (round % 5));
        callNative (p, "learnApply", { 3.0 });
        callNative (p, "abSetSlot", { round % 2 });

        juce::MemoryBlock state;
        p.getStateInformation (state);
        p.setStateInformation (state.getData(), (int) state.getSize());
        juce::Thread::sleep (2);
    }
    callNative (p, "learnCancel");

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 40);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (learnAnswers, 40); // every learn answered once: cancelled, or ended by the next begin
}
