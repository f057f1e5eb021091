/*
 * Drives the drive-learn feature through the processor. A learn starts through the page's
 * learnBegin native. Clip levels reach it either straight through the session's accumulator or
 * through processBlock, and housekeepingTick counts down to the answer. Answers records every
 * completion call, so each test can check how many answers came and whether each is void or a
 * one-key object holding the suggested drive. The last tests use the accumulator alone and its
 * static suggestion on fixed numbers.
 */
#include "NativeCall.h"
#include "StateTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
// Records every answer a learn gives.
struct Answers
{
    // Kept in call order, so tests can index it to tell the first answer from later ones.
    std::vector<juce::var> calls;

    // The lambda captures this, so the Answers must outlive any learn it was handed to.
    std::function<void (juce::var)> completion()
    {
        return [this] (juce::var v) { calls.push_back (v); };
    }
};

// A learn that ends without a suggestion answers with a void var, which this tells apart from the
// drive object.
bool isNothing (const juce::var& v)
{
    return v.isVoid();
}

// Uses non-fatal checks, so a malformed answer still returns a number and the caller goes on to
// report the value mismatch too.
double driveOf (const juce::var& v)
{
    EXPECT_TRUE (v.isObject());
    EXPECT_EQ (v.getDynamicObject()->getProperties().size(), 1);
    EXPECT_TRUE (v["drive"].isDouble());
    return (double) v["drive"];
}
} // namespace

class DriveLearn : public StateFixture
{
protected:
    Answers answers;

    void begin() { callNative (p, "learnBegin", {}, answers.completion()); }

    // `ticks` housekeeping ticks, with `blocksPerTick` audio blocks reporting
    // `clipDb` before each.
    void run (int ticks, float clipDb, int blocksPerTick = 3)
    {
        // Blocks go straight into the accumulator, so no audio is processed and the clip level is
        // exact; the default of three blocks per tick keeps block and tick counts apart.
        for (int t = 0; t < ticks; ++t)
        {
            for (int b = 0; b < blocksPerTick; ++b)
                p.getSession().getDriveLearn().addBlock (clipDb);
            p.housekeepingTick();
        }
    }
};

// The answer comes on the hundredth tick and not before, and later ticks add none. For example,
// target 4 with 1.5 dB per block gives 4 - 1.5 = 2.5, and target 1 with 3 dB gives -2, which is
// kept at 0.
TEST_F (DriveLearn, AnswersOnTheHundredthTickWithTargetMinusAverageClip)
{
    struct Case
    {
        float target;
        float clipDb;
        double drive;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, 1.0 }, // silence at the default target
        { 1.0f, 3.0f, 0.0 }, // -2 limited to 0
        { 6.0f, 0.0f, 6.0 },
        { 4.0f, 1.5f, 2.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clipDb);
        // Cleared per case because one fixture, and so one Answers, serves every case.
        answers.calls.clear();
        setParam (p, "targetAmount", c.target);
        begin();
        run (99, c.clipDb);
        EXPECT_TRUE (answers.calls.empty());
        EXPECT_TRUE (p.getSession().isLearning());
        run (1, c.clipDb);
        ASSERT_EQ (answers.calls.size(), 1u);
        EXPECT_NEAR (driveOf (answers.calls[0]), c.drive, 1e-6);
        EXPECT_FALSE (p.getSession().isLearning());
        run (150, c.clipDb);
        EXPECT_EQ (answers.calls.size(), 1u);
    }
}

TEST_F (DriveLearn, AverageIsOverBlocksNotTicks)
{
    setParam (p, "targetAmount", 5.0f);
    begin();
    // Even ticks add one 4 dB block and odd ticks add three 0 dB blocks: 50 × 4 = 200 dB over 50 +
    // 150 = 200 blocks averages 1 dB, so drive is 5 - 1 = 4, whereas a per-tick mean of 2 would
    // give 3.
    for (int t = 0; t < 100; ++t)
    {
        // Uneven block counts per tick: 1 block of 4 dB, then 3 blocks of 0 dB.
        if (t % 2 == 0)
            p.getSession().getDriveLearn().addBlock (4.0f);
        else
            for (int b = 0; b < 3; ++b)
                p.getSession().getDriveLearn().addBlock (0.0f);
        p.housekeepingTick();
    }
    ASSERT_EQ (answers.calls.size(), 1u);
    EXPECT_NEAR (driveOf (answers.calls[0]), 5.0 - 200.0 / 200.0, 1e-6);
}

TEST_F (DriveLearn, NoMeasuredBlockAnswersNothing)
{
    begin();
    // Zero blocks per tick means nothing is measured, so the hundredth tick answers void rather
    // than a drive.
    run (100, 0.0f, 0);
    ASSERT_EQ (answers.calls.size(), 1u);
    EXPECT_TRUE (isNothing (answers.calls[0]));
}

TEST_F (DriveLearn, NonFiniteTargetCountsAsOneDecibel)
{
    // Stores NaN straight into the raw atomic, past the parameter's range; the learn then uses 1
    // dB, and 1 - 0.25 = 0.75.
    p.getParameterStore().getRawParameterValue ("targetAmount")->store (std::numeric_limits<float>::quiet_NaN());
    begin();
    run (100, 0.25f);
    ASSERT_EQ (answers.calls.size(), 1u);
    EXPECT_NEAR (driveOf (answers.calls[0]), 0.75, 1e-6);
}

TEST_F (DriveLearn, SecondBeginAnswersTheFirstWithNothingAtOnce)
{
    Answers first;
    callNative (p, "learnBegin", {}, first.completion());
    run (50, 2.0f);
    // The second begin answers the first at once with void and counts its own full 100 ticks from
    // zero.
    begin();
    ASSERT_EQ (first.calls.size(), 1u);
    EXPECT_TRUE (isNothing (first.calls[0]));
    EXPECT_TRUE (answers.calls.empty());

    run (99, 0.0f);
    EXPECT_TRUE (answers.calls.empty());
    run (1, 0.0f);
    ASSERT_EQ (answers.calls.size(), 1u);
    EXPECT_NEAR (driveOf (answers.calls[0]), 1.0, 1e-6); // the first learn's 2 dB blocks are gone
    EXPECT_EQ (first.calls.size(), 1u);
}

TEST_F (DriveLearn, CancelAnswersARunningLearnWithNothing)
{
    begin();
    run (10, 1.0f);
    // learnCancel answers its own call with void; the learn's completion is answered separately,
    // once.
    EXPECT_TRUE (callNative (p, "learnCancel").isVoid());
    ASSERT_EQ (answers.calls.size(), 1u);
    EXPECT_TRUE (isNothing (answers.calls[0]));
    run (200, 1.0f);
    EXPECT_EQ (answers.calls.size(), 1u);
}

TEST_F (DriveLearn, CancelWithoutALearnChangesNothing)
{
    // A non-default drive makes it visible if cancelling with no learn running changed any
    // parameter.
    setParam (p, "clipDrive", 2.0f);
    const auto values = allValues (p);
    EXPECT_TRUE (callNative (p, "learnCancel").isVoid());
    EXPECT_EQ (allValues (p), values);
    EXPECT_FALSE (p.getSession().isLearning());
}

TEST_F (DriveLearn, ACompletionMayStartTheNextLearn)
{
    int rounds = 0;
    // The completion re-enters learnBegin from inside the answer; that second learn must start
    // cleanly, so one more 100-tick run yields a second answer.
    std::function<void (juce::var)> again = [&] (juce::var answer) {
        answers.calls.push_back (answer);
        if (++rounds < 2)
            callNative (p, "learnBegin", {}, again);
    };
    callNative (p, "learnBegin", {}, again);
    run (100, 0.0f);
    EXPECT_EQ (answers.calls.size(), 1u);
    EXPECT_TRUE (p.getSession().isLearning());
    run (100, 0.0f);
    ASSERT_EQ (answers.calls.size(), 2u);
    EXPECT_NEAR (driveOf (answers.calls[1]), 1.0, 1e-6);
}

TEST_F (DriveLearn, ResetRestartsTheAverage)
{
    begin();
    run (50, 5.0f);
    // p.reset() restarts the sum but not the tick count: the answer still comes by the hundredth
    // tick overall and averages only the 0 dB blocks, so drive is 1 - 0 = 1.
    p.reset();
    run (50, 0.0f);
    ASSERT_EQ (answers.calls.size(), 1u);
    EXPECT_NEAR (driveOf (answers.calls[0]), 1.0, 1e-6);
}

TEST_F (DriveLearn, ApplySetsTheDriveClampedToItsRange)
{
    struct Case
    {
        juce::var arg;
        float drive;
    };
    // The argument is clamped to -24..24; a numeric string is parsed, a non-numeric one reads 0,
    // and with no argument the drive stays.
    const Case cases[] = { { 30, 24.0f }, { -3.5, -3.5f }, { -99.0, -24.0f }, { "12.5", 12.5f }, { "loud", 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.arg));
        setParam (p, "clipDrive", 7.0f);
        EXPECT_TRUE (callNative (p, "learnApply", { c.arg }).isVoid());
        EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), c.drive);
    }
    setParam (p, "clipDrive", 7.0f);
    EXPECT_TRUE (callNative (p, "learnApply").isVoid());
    EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), 7.0f);
}

TEST_F (DriveLearn, PendingCompletionIsNeverCalledAfterTheProcessorIsGone)
{
    begin();
    run (30, 1.0f);
    // Resetting the fixture's processor holder destroys the processor while a learn is pending;
    // the completion must not be called on the way out.
    processor.reset();
    EXPECT_TRUE (answers.calls.empty());
}

TEST_F (DriveLearn, AbandonDropsTheCompletionWithoutCallingIt)
{
    begin();
    run (30, 1.0f);
    // Unlike learnCancel, abandonLearn ends the learn without ever calling the completion.
    p.getSession().abandonLearn();
    EXPECT_FALSE (p.getSession().isLearning());
    run (200, 1.0f);
    EXPECT_TRUE (answers.calls.empty());
}

TEST (DriveLearnAccumulator, SumsOnlyWhileCollecting)
{
    ostra::DriveLearn learn;
    learn.addBlock (2.0f);
    // A count of -1 marks an accumulator that is not collecting; addBlock then changes nothing
    // until restartSum.
    EXPECT_EQ (learn.getBlocks(), -1);
    EXPECT_EQ (learn.getSum(), 0.0);

    learn.restartSum();
    learn.addBlock (2.0f);
    learn.addBlock (0.5f);
    EXPECT_EQ (learn.getBlocks(), 2);
    EXPECT_DOUBLE_EQ (learn.getSum(), 2.5);

    learn.cancel();
    learn.addBlock (2.0f);
    EXPECT_EQ (learn.getBlocks(), -1);
}

TEST (DriveLearnAccumulator, SuggestionIsKeptBetweenZeroAndTwentyFour)
{
    // Arguments are the sum, the block count and the target: no blocks gives -1; 1 - 30/10 = -2
    // becomes 0; 1 + 300/10 = 31 becomes 24; 3 - 10/4 = 0.5 passes unchanged.
    EXPECT_EQ (ostra::DriveLearn::suggestion (0.0, 0, 1.0f), -1.0f);
    EXPECT_EQ (ostra::DriveLearn::suggestion (30.0, 10, 1.0f), 0.0f);
    EXPECT_EQ (ostra::DriveLearn::suggestion (-300.0, 10, 1.0f), 24.0f);
    EXPECT_FLOAT_EQ (ostra::DriveLearn::suggestion (10.0, 4, 3.0f), 0.5f);
}

// Through the signal chain: the audio thread's blocks feed the learn, and
// bypassed blocks are neither added nor counted.
TEST_F (DriveLearn, ProcessedBlocksFeedTheLearnAndBypassedOnesDoNot)
{
    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed);
        answers.calls.clear();
        // With bypass on, processed blocks are not counted, so a learn over silence answers void
        // instead of drive 1.
        setParam (p, "bypass", bypassed ? 1.0f : 0.0f);
        begin();
        for (int t = 0; t < 100; ++t)
        {
            // processBlock writes its output into the buffer, so the buffer is cleared before each
            // block to keep the input silent.
            block.clear(); // silence: nothing clips
            p.processBlock (block, midi);
            p.housekeepingTick();
        }
        ASSERT_EQ (answers.calls.size(), 1u);
        if (bypassed)
            EXPECT_TRUE (isNothing (answers.calls[0]));
        else
            EXPECT_NEAR (driveOf (answers.calls[0]), 1.0, 1e-6);
    }
}
