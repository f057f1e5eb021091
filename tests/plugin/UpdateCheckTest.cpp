#include "LocalHttpServer.h"
#include "NativeCall.h"
#include "StateTestSupport.h"

#include <iostream>

namespace
{
// Waits until no check is in flight (generous deadline; not a timing test).
bool waitUntilIdle (const ostra::UpdateCheck& record)
{
    for (int i = 0; i < 3000 && record.isRunning(); ++i)
        juce::Thread::sleep (10);
    return ! record.isRunning();
}

QuenmireAudioProcessor::Options optionsFor (const juce::File& folder, const juce::String& base)
{
    auto options = testOptions (folder);
    options.updateBaseAddress = base;
    options.updateTimeoutMs = 1000;
    return options;
}

// A port nothing listens on: bound once, then closed again.
int closedPort()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const auto port = socket.getBoundPort();
    socket.close();
    return port;
}
} // namespace

TEST (UpdateCheckVersions, NewerIsDecidedFieldByField)
{
    struct Case
    {
        const char* remote;
        bool newer;
    };
    const Case cases[] = {
        { "0.4.10", true },   { "0.5", true },         { "0.4.5.1", true }, { "1.0-rc1", true }, { "1", true },
        { "0.4.5", false },   { "0.4.5-beta", false }, { "0.4.4", false },  { "0.4", false },    { "", false },
        { "0.4.5.0", false }, { " 0.4.6", true },      { "0.4.x", false },  { "0.4.6x", true },  { "-1", false },
        { "0.4.-6", false },  { "0.4.+6", true },      { "beta", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ostra::isNewerVersion (c.remote, "0.4.5"), c.newer) << c.remote;
}

TEST (UpdateCheckVersions, ReplyMustBeAnObjectWithAVersion)
{
    struct Case
    {
        const char* body;
        const char* version;
    };
    const Case cases[] = {
        { R"({"version":"0.5.0"})", "0.5.0" },
        { R"({"other":1,"version":"  1.2.3 \n"})", "1.2.3" },
        { R"({"version":0.5})", "0.5" },
        { R"({"version":""})", "" },
        { R"({"versions":"0.5.0"})", "" },
        { R"(["0.5.0"])", "" },
        { R"("0.5.0")", "" },
        { "null", "" },
        { "{\"version\":", "" },
        { "", "" },
        { "<html>0.5.0</html>", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ostra::remoteVersionFromReply (c.body), c.version) << c.body;
}

TEST (UpdateCheckEndpoint, AddressCarriesThePathAndProduct)
{
    EXPECT_EQ (ostra::updateAddressFor ("https://harborworks.example/api", "QUENmire").toString (true),
               "https://harborworks.example/api/version.php?product=QUENmire");
}

// The whole background path against a local server.
TEST (UpdateCheckEndpoint, RemembersOnlyANewerVersionFromAGoodReply)
{
    struct Case
    {
        int status;
        const char* body;
        const char* latest;
    };
    const Case cases[] = {
        { 200, R"({"version":"0.5.0"})", "0.5.0" }, { 200, R"({"version":"1.0-rc1","notes":"x"})", "1.0-rc1" },
        { 200, R"({"version":"0.4.5"})", "" },      { 404, R"({"version":"9.9.9"})", "" },
        { 500, R"({"version":"9.9.9"})", "" },      { 200, R"(["9.9.9"])", "" },
        { 200, R"({"release":"9.9.9"})", "" },      { 200, "not json", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        LocalHttpServer server (c.status, c.body);
        TempFolder temp;
        QuenmireAudioProcessor p (optionsFor (temp.folder, server.baseAddress()));
        auto& record = p.getSession().getUpdateCheck();
        {
            const juce::ScopedLock sl (record.lock);
            record.latest = "7.7.7"; // a failed or older answer clears what an earlier check found
        }

        p.getSession().setUpdateCheckEnabled (true);
        ASSERT_TRUE (waitUntilIdle (record));
        EXPECT_EQ (p.getSession().getLatestVersion(), c.latest);
        EXPECT_EQ (server.requestCount(), 1);
        EXPECT_EQ (server.lastRequestLine(), "GET /api/version.php?product=QUENmire HTTP/1.1");
    }
}

TEST (UpdateCheckEndpoint, NoAnswerOrNoServerEndsWithNothing)
{
    TempFolder temp;
    {
        LocalHttpServer silent (200, R"({"version":"0.5.0"})", LocalHttpServer::Mode::silent);
        QuenmireAudioProcessor p (optionsFor (temp.folder, silent.baseAddress()));
        p.getSession().setUpdateCheckEnabled (true);
        ASSERT_TRUE (waitUntilIdle (p.getSession().getUpdateCheck()));
        EXPECT_EQ (p.getSession().getLatestVersion(), "");
        EXPECT_EQ (silent.requestCount(), 1);
    }
    {
        QuenmireAudioProcessor p (optionsFor (temp.folder, "http://127.0.0.1:" + juce::String (closedPort()) + "/api"));
        p.getSession().setUpdateCheckEnabled (true);
        ASSERT_TRUE (waitUntilIdle (p.getSession().getUpdateCheck()));
        EXPECT_EQ (p.getSession().getLatestVersion(), "");
    }
}

TEST (UpdateCheckEndpoint, QuickStartsGiveOneCheck)
{
    LocalHttpServer server (200, R"({"version":"0.5.0"})", LocalHttpServer::Mode::held);
    TempFolder temp;
    QuenmireAudioProcessor p (optionsFor (temp.folder, server.baseAddress()));
    auto& record = p.getSession().getUpdateCheck();

    p.getSession().setUpdateCheckEnabled (true);
    p.getSession().setUpdateCheckEnabled (true);
    p.getSession().checkForUpdate();
    p.housekeepingTick(); // the deferred first check finds one in flight
    ASSERT_TRUE (server.waitForRequests (1));
    server.release();
    ASSERT_TRUE (waitUntilIdle (record));
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (p.getSession().getLatestVersion(), "0.5.0");

    // Once it has ended, a new start checks again; later ticks do not.
    p.getSession().checkForUpdate();
    ASSERT_TRUE (waitUntilIdle (record));
    for (int i = 0; i < 5; ++i)
        p.housekeepingTick();
    EXPECT_FALSE (record.isRunning());
    EXPECT_EQ (server.requestCount(), 2);
}

TEST (UpdateCheckEndpoint, FirstCheckWaitsForTheFirstTickAndHonoursARestoredOff)
{
    LocalHttpServer server (200, R"({"version":"0.5.0"})");
    TempFolder temp;

    // Default on: nothing at construction, one check from the first tick.
    {
        QuenmireAudioProcessor p (optionsFor (temp.folder, server.baseAddress()));
        EXPECT_FALSE (p.getSession().getUpdateCheck().isRunning());
        p.housekeepingTick();
        ASSERT_TRUE (waitUntilIdle (p.getSession().getUpdateCheck()));
        EXPECT_EQ (server.requestCount(), 1);
    }

    // A state saved with the check off, restored before the first tick.
    juce::MemoryBlock off;
    {
        QuenmireAudioProcessor p (optionsFor (temp.folder, server.baseAddress()));
        p.getSession().setUpdateCheckEnabled (false);
        p.getStateInformation (off);
    }
    QuenmireAudioProcessor p (optionsFor (temp.folder, server.baseAddress()));
    p.setStateInformation (off.getData(), (int) off.getSize());
    for (int i = 0; i < 5; ++i)
        p.housekeepingTick();
    p.getSession().checkForUpdate(); // what the editor does when it opens
    EXPECT_FALSE (p.getSession().getUpdateCheck().isRunning());
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_FALSE (p.getSession().isUpdateCheckEnabled());
}

TEST (UpdateCheckEndpoint, SwitchingOffStopsNewChecksOnly)
{
    LocalHttpServer server (200, R"({"version":"0.6"})");
    TempFolder temp;
    QuenmireAudioProcessor p (optionsFor (temp.folder, server.baseAddress()));
    p.getSession().setUpdateCheckEnabled (true);
    ASSERT_TRUE (waitUntilIdle (p.getSession().getUpdateCheck()));
    EXPECT_TRUE (callNative (p, "setUpdateCheck", { false }).isVoid());
    p.getSession().checkForUpdate();
    p.housekeepingTick();
    EXPECT_FALSE (p.getSession().getUpdateCheck().isRunning());
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (p.getSession().getLatestVersion(), "0.6");

    EXPECT_TRUE (callNative (p, "setUpdateCheck").isVoid()); // no argument: nothing changes
    EXPECT_FALSE (p.getSession().isUpdateCheckEnabled());
}

// Threads of this process, as the kernel counts them.
int threadCount()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

juce::String threadNames()
{
    juce::StringArray names;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.add (task.getChildFile ("comm").loadFileAsString().trim() + "/"
                   + task.getChildFile ("wchan").loadFileAsString().trim() + "/"
                   + task.getChildFile ("syscall").loadFileAsString().trim().upToFirstOccurrenceOf (" ", false, false));
    return "threads: " + names.joinIntoString (", ");
}

// A host may unload the plug-in's code as soon as the last instance is
// gone, so no check may still run then: destroying the processor cancels a
// check that waits on a stalled server, and waits for its thread, without
// waiting for the server or the check's own time limits.
TEST (UpdateCheckLifetime, DestroyingTheProcessorMidCheckEndsTheCheckAtOnce)
{
    TempFolder temp;
    {
        QuenmireAudioProcessor warmUp (testOptions (temp.folder)); // the framework's own timer thread, once
    }

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        LocalHttpServer stalled (200, R"({"version":"0.5.0"})", LocalHttpServer::Mode::held);
        auto options = optionsFor (temp.folder, stalled.baseAddress());
        options.updateTimeoutMs = 60000;
        options.updateDeadlineMs = 60000;
        const auto threadsBefore = threadCount();

        auto p = std::make_unique<QuenmireAudioProcessor> (options);
        p->getSession().setUpdateCheckEnabled (true);
        ASSERT_TRUE (stalled.waitForRequests (1));
        ASSERT_TRUE (p->getSession().getUpdateCheck().isRunning());
        EXPECT_GT (threadCount(), threadsBefore) << threadNames();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.reset();
        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
        std::cout << "destroyed mid-check in " << elapsedMs << " ms" << std::endl;

        // Far below the check's 60 s limits: it did not wait for the server.
        EXPECT_LT (elapsedMs, 1000.0);
        EXPECT_EQ (ostra::UpdateCheck::inFlight(), 0);
        EXPECT_EQ (threadCount(), threadsBefore) << threadNames();
    }
}

// A server that answers slowly or never cannot hold a check beyond its
// deadline, and a body beyond 64 KiB is not read to its end.
TEST (UpdateCheckLifetime, DeadlineAndBodySizeEndAStuckOrHugeAnswer)
{
    const juce::String pad = juce::String::repeatedString ("x", 64 * 1024);
    const juce::String small = R"({"version":"0.5.0","pad":")" + pad.substring (0, 60 * 1024) + "\"}";
    const juce::String huge = R"({"version":"0.5.0","pad":")" + pad + "\"}";

    struct Case
    {
        const char* what;
        LocalHttpServer::Mode mode;
        juce::String body;
        const char* latest;
    };
    const Case cases[] = {
        { "no answer", LocalHttpServer::Mode::held, R"({"version":"0.5.0"})", "" },
        { "a body that never ends in time", LocalHttpServer::Mode::trickle,
          R"({"version":"0.5.0","pad":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})", "" },
        { "a body just under 64 KiB", LocalHttpServer::Mode::answer, small, "0.5.0" },
        { "a body over 64 KiB", LocalHttpServer::Mode::answer, huge, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LocalHttpServer server (200, c.body, c.mode);
        TempFolder temp;
        auto options = optionsFor (temp.folder, server.baseAddress());
        options.updateTimeoutMs = 60000; // only the deadline can end a stalled answer
        options.updateDeadlineMs = 1000;
        QuenmireAudioProcessor p (options);
        auto& record = p.getSession().getUpdateCheck();
        {
            const juce::ScopedLock sl (record.lock);
            record.latest = "7.7.7";
        }
        p.getSession().setUpdateCheckEnabled (true);
        ASSERT_TRUE (server.waitForRequests (1));

        // Generous, but far below the 60 s that a check without a deadline
        // would wait for the held and trickling servers.
        for (int i = 0; i < 1000 && record.isRunning(); ++i)
            juce::Thread::sleep (10);
        EXPECT_FALSE (record.isRunning());
        EXPECT_EQ (p.getSession().getLatestVersion(), c.latest);
    }
}
