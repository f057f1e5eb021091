// The built render tool with an output folder, seen from outside its
// process: interrupted with a signal, drawing its progress on a terminal,
// and traced for network use.

#include "RenderToolSupport.h"

#include <chrono>
#include <csignal>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace render_test;

std::string commandFor (const std::vector<std::string>& arguments, const juce::File& home)
{
    std::string command ("HOME=");
    command.append (shellQuoted (home.getFullPathName().toStdString()));
    command.append (" exec ").append (shellQuoted (QUENMIRE_RENDER_TOOL));
    for (const auto& a : arguments)
        command.append (" ").append (shellQuoted (a));
    return command;
}

// Starts `command` in a shell of its own and answers its process id.
pid_t startShell (const std::string& command)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        execl ("/bin/sh", "sh", "-c", command.c_str(), (char*) nullptr);
        _exit (127);
    }
    return pid;
}

int exitCodeOf (pid_t pid)
{
    int status = 0;
    if (waitpid (pid, &status, 0) != pid)
        return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// Runs `command` with a terminal as its standard input, output and error,
// and answers everything written to the terminal and the exit code.
std::pair<std::string, int> runOnTerminal (const std::string& command)
{
    int terminal = -1;
    const pid_t pid = forkpty (&terminal, nullptr, nullptr, nullptr);
    if (pid == 0)
    {
        execl ("/bin/sh", "sh", "-c", command.c_str(), (char*) nullptr);
        _exit (127);
    }
    if (pid < 0)
        return { "forkpty failed", -1 };

    std::string shown;
    char buffer[4096];
    for (;;)
    {
        const auto n = read (terminal, buffer, sizeof (buffer));
        if (n <= 0)
            break; // the last writer has gone
        shown.append (buffer, (std::size_t) n);
    }
    close (terminal);
    return { shown, exitCodeOf (pid) };
}

bool hasHiddenFile (const juce::File& folder)
{
    for (const auto& name : listing (folder))
        if (name.startsWith ("."))
            return true;
    return false;
}

class BatchProcess : public RenderTool
{};

// Ctrl-C while files are being written: no output appears, an earlier
// output is left as it was, no temporary file stays behind, and the exit
// code says the run was interrupted.
TEST_F (BatchProcess, InterruptLeavesNoPartialFile)
{
    // Long enough at 16x oversampling that both are still running when the
    // signal arrives.
    writeAudio (folder.getChildFile ("first.wav"), musicLike (2, 40 * 48000, 48000.0, 0.9f), 48000.0, Format::wavFloat);
    writeAudio (folder.getChildFile ("second.wav"), musicLike (2, 40 * 48000, 48000.0, 0.8f), 48000.0,
                Format::wavFloat);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    ASSERT_TRUE (out.getChildFile ("first.wav").replaceWithText ("an earlier render"));

    const auto errFile = scratch.getChildFile ("stderr.txt");
    const auto outFile = scratch.getChildFile ("stdout.txt");
    const pid_t pid = startShell (
        commandFor ({ path ("first.wav"), path ("second.wav"), "-o", out.getFullPathName().toStdString(), "--jobs", "2",
                      "--set", "oversampling=16x" },
                    home)
        + " >" + shellQuoted (outFile.getFullPathName().toStdString()) + " 2>"
        + shellQuoted (errFile.getFullPathName().toStdString()));
    ASSERT_GT (pid, 0);

    // A temporary output appears once a file is being rendered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! hasHiddenFile (out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_TRUE (hasHiddenFile (out)) << "the render never started";

    kill (pid, SIGINT);
    EXPECT_EQ (exitCodeOf (pid), 130);

    EXPECT_EQ (listingText (out), "first.wav");
    EXPECT_EQ (out.getChildFile ("first.wav").loadFileAsString(), "an earlier render");
    const auto err = errFile.loadFileAsString().toStdString();
    EXPECT_EQ (err, "quenmire-render: interrupted: 0 of 2 files written\n");
    EXPECT_EQ (outFile.loadFileAsString(), "");
}

// On a terminal the batch draws one progress line, redrawn in place with the
// count of finished files and blanked at the end; --no-progress draws none.
// (With standard error in a file there is none either: the other batch
// tests see an empty standard error.)
TEST_F (BatchProcess, ProgressIsOneLineOnATerminal)
{
    const char* names[] = { "a.wav", "b.wav", "c.wav" };
    for (const auto* name : names)
        writeAudio (folder.getChildFile (name), musicLike (2, 48000 * 5 / 2, 48000.0, 0.9f), 48000.0, Format::wav24);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    const auto report = shellQuoted (scratch.getChildFile ("stdout.txt").getFullPathName().toStdString());

    auto render = [&] (std::vector<std::string> options) {
        std::vector<std::string> args { path ("a.wav"), path ("b.wav"), path ("c.wav"), "-o",
                                        out.getFullPathName().toStdString() };
        args.insert (args.end(), options.begin(), options.end());
        const auto [shown, exitCode] = runOnTerminal (commandFor (args, home) + " >" + report);
        EXPECT_EQ (exitCode, 0) << shown;
        return shown;
    };

    const auto shown = render ({ "--jobs", "2" });
    ASSERT_FALSE (shown.empty());
    EXPECT_NE (shown.find ("rendering ["), std::string::npos) << shown;
    EXPECT_NE (shown.find ("100%  3 of 3 files"), std::string::npos) << shown;
    EXPECT_EQ (shown.find ('\n'), std::string::npos) << "more than one line: " << shown;
    EXPECT_EQ (shown.back(), '\r') << "the line is not blanked at the end";
    EXPECT_EQ (shown.find_first_not_of (" \r", shown.rfind ("files") + 5), std::string::npos)
        << "the last thing drawn is not the blanking of the line: " << shown;

    EXPECT_EQ (render ({ "--jobs", "2", "--no-progress" }), "");
}

// The processors' housekeeping would start an online update check; the tool
// runs no message loop, so it never does. Traced with strace, which must
// first show that it sees a program open an internet socket.
TEST_F (BatchProcess, NeverOpensAnInternetSocket)
{
    if (std::system ("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed (scripts/bootstrap-hosts installs it)";

    auto traced = [&] (const std::string& command) {
        const auto trace = scratch.getChildFile ("trace.txt");
        trace.deleteFile();
        const auto full = "strace -f -qq -e trace=socket,connect -o "
            + shellQuoted (trace.getFullPathName().toStdString()) + " /bin/sh -c " + shellQuoted (command)
            + " >/dev/null 2>&1";
        const int status = std::system (full.c_str());
        return std::pair (trace.loadFileAsString().toStdString(), WIFEXITED (status) ? WEXITSTATUS (status) : -1);
    };

    const auto [control, controlExit] = traced ("exec bash -c 'exec 3<>/dev/tcp/127.0.0.1/9'");
    ASSERT_NE (control.find ("AF_INET"), std::string::npos) << "strace does not see internet sockets here:\n"
                                                            << control;

    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        writeAudio (folder.getChildFile (name), musicLike (2, 10 * 48000, 48000.0, 0.9f), 48000.0, Format::wavFloat);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());

    const auto [trace,
                exitCode] = traced (commandFor ({ path ("a.wav"), path ("b.wav"), path ("c.wav"), "-o",
                                                  out.getFullPathName().toStdString(), "--set", "oversampling=16x" },
                                                home));
    EXPECT_EQ (exitCode, 0);
    EXPECT_EQ (listingText (out), "a.wav b.wav c.wav");
    EXPECT_EQ (trace.find ("AF_INET"), std::string::npos) << trace;
}
} // namespace
