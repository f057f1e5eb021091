#include "BatchRender.h"

#include "AudioFiles.h"
#include "Errors.h"
#include "FileReport.h"
#include "ProgressBar.h"
#include "RenderLoop.h"
#include "RenderSummary.h"

#include "Processor/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostra::render
{
namespace
{
// How often the main thread looks at the interrupt flag and the progress
// while it waits for files to finish.
constexpr auto pollInterval = std::chrono::milliseconds (100);

juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

juce::File resolve (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// One input's way through the batch. The main thread owns everything here;
// while `state` is `running`, the worker alone touches the processor, the
// reader, the output file and the summary, and writes the outcome before it
// announces that it has finished.
struct Job
{
    enum class State
    {
        waiting,
        running,
        finished
    };

    juce::File input, output;
    double seconds = 0.0; // the input's length: its share of the progress

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<QuenmireAudioProcessor> processor;
    std::unique_ptr<OutputFile> outputFile;
    RenderSummary summary;
    std::thread worker;
    std::atomic<double> fraction { 0.0 };

    State state = State::waiting;
    bool succeeded = false;
    bool stoppedByInterrupt = false;
    juce::String error;
    juce::String report; // the summary text, once it has succeeded
};

juce::String checkOutputFolder (const juce::File& folder)
{
    if (folder.existsAsFile())
        return "the output folder " + quoted (folder) + " is a file";
    if (! folder.isDirectory())
        return "the output folder " + quoted (folder) + " does not exist";
    return {};
}

// Every input with the output it is written to. Refuses two inputs that
// would end up in the same output and an output that would replace its own
// input.
juce::String planJobs (const std::vector<std::string>& inputs, const juce::File& folder,
                       std::vector<std::unique_ptr<Job>>& jobs)
{
    std::map<juce::String, juce::File> inputForOutput;
    for (const auto& path : inputs)
    {
        auto job = std::make_unique<Job>();
        job->input = resolve (path);
        job->output = folder.getChildFile (job->input.getFileNameWithoutExtension() + ".wav");

        if (job->output == job->input)
            return quoted (job->input) + " would be replaced by its own output: choose another output folder";
        const auto [entry, isNew] = inputForOutput.emplace (job->output.getFullPathName(), job->input);
        if (! isNew)
            return quoted (entry->second) + " and " + quoted (job->input) + " would both be written to "
                + quoted (job->output);
        jobs.push_back (std::move (job));
    }
    return {};
}

// A line that names the job's input, unless the message already does.
juce::String lineFor (const Job& job, const juce::String& message)
{
    if (message.contains (job.input.getFullPathName()))
        return message;
    return quoted (job.input) + ": " + message;
}

class Batch
{
public:
    Batch (const Options& commandLine, const std::function<bool()>& interruptFlag, int workerCount)
        : options (commandLine), interrupted (interruptFlag), workers (workerCount)
    {
        formats.registerBasicFormats();
    }

    int run (std::vector<std::unique_ptr<Job>> planned)
    {
        jobs = std::move (planned);
        measureInputs();

        double totalSeconds = 0.0;
        for (const auto& job : jobs)
            totalSeconds += job->seconds;
        const bool onTerminal = isatty (fileno (stderr)) != 0;
        ProgressBar progress (options.showProgress && onTerminal && totalSeconds > progressThresholdSeconds);

        std::size_t next = 0;
        int running = 0;
        for (;;)
        {
            while (running < workers && next < jobs.size() && ! interrupted())
            {
                auto& job = *jobs[next++];
                if (job.state != Job::State::waiting)
                    continue; // refused when its header was read
                if (start (job))
                    ++running;
                else
                    settle (job, progress);
            }
            if (running == 0)
                break;

            for (auto* job : waitForFinishedJobs())
            {
                job->worker.join();
                --running;
                settle (*job, progress);
            }
            printReportsInOrder (progress);
            progress.update (fractionDone(),
                             std::to_string (countFinished()) + " of " + std::to_string (jobs.size()) + " files");
        }

        printReportsInOrder (progress);
        progress.clear();

        int failed = 0, written = 0;
        for (const auto& job : jobs)
        {
            written += job->succeeded ? 1 : 0;
            failed += job->state == Job::State::finished && ! job->succeeded && ! job->stoppedByInterrupt ? 1 : 0;
        }
        if (interrupted())
        {
            printError ("interrupted: " + juce::String (written) + " of " + juce::String ((int) jobs.size())
                        + " files written");
            return exitInterrupted;
        }
        return failed > 0 ? exitFailed : 0;
    }

private:
    // Reads every input's header once, so that the progress can weigh each
    // file by its length; an input that cannot be read is reported at once.
    void measureInputs()
    {
        for (auto& job : jobs)
        {
            juce::String error;
            if (auto reader = openInput (formats, job->input, error))
            {
                job->seconds = (double) reader->lengthInSamples / reader->sampleRate;
                continue;
            }
            fail (*job, error);
            printError (job->error);
        }
    }

    void fail (Job& job, const juce::String& message)
    {
        job.state = Job::State::finished;
        job.succeeded = false;
        job.error = lineFor (job, message);
        job.fraction.store (1.0);
    }

    // Main thread: opens the input, builds and configures the file's own
    // processor and the temporary output, then hands them to a worker.
    bool start (Job& job)
    {
        juce::String error;
        job.reader = openInput (formats, job.input, error);
        if (job.reader == nullptr)
        {
            fail (job, error);
            return false;
        }
        if (auto outputError = checkOutputPath (job.output); outputError.isNotEmpty())
        {
            fail (job, outputError);
            return false;
        }

        job.processor = std::make_unique<QuenmireAudioProcessor>();
        if (! configureProcessor (*job.processor, options, error))
        {
            fail (job, error);
            return false;
        }

        job.outputFile = std::make_unique<OutputFile> (job.output, job.reader->sampleRate,
                                                       (int) job.reader->numChannels, options.floatOutput);
        if (! job.outputFile->isOpen())
        {
            fail (job, job.outputFile->getError());
            return false;
        }

        job.state = Job::State::running;
        job.worker = std::thread ([this, &job] { render (job); });
        return true;
    }

    // Worker thread: what a host's audio thread would do with the processor.
    void render (Job& job)
    {
        RenderCallbacks callbacks;
        callbacks.progress = [&job] (double fraction) { job.fraction.store (fraction, std::memory_order_relaxed); };
        callbacks.shouldStop = interrupted;

        juce::String error;
        bool ok = false;
        try
        {
            const auto rate = job.reader->sampleRate;
            const auto channels = (int) job.reader->numChannels;
            ok = prepareProcessor (*job.processor, rate, channels, options.blockSize, error)
                && renderFile (*job.processor, *job.reader, *job.outputFile, options.blockSize, job.summary, callbacks,
                               error);
            if (ok && ! job.outputFile->commit())
            {
                ok = false;
                error = job.outputFile->getError();
            }
        }
        catch (const std::exception& e)
        {
            ok = false;
            error = juce::String ("stopped: ") + e.what();
        }

        job.succeeded = ok;
        job.stoppedByInterrupt = ! ok && interrupted();
        job.error = ok ? juce::String() : lineFor (job, error);

        {
            const std::lock_guard<std::mutex> lock (finishedMutex);
            finishedJobs.push_back (&job);
        }
        finishedSignal.notify_one();
    }

    std::vector<Job*> waitForFinishedJobs()
    {
        std::unique_lock<std::mutex> lock (finishedMutex);
        finishedSignal.wait_for (lock, pollInterval, [this] { return ! finishedJobs.empty(); });
        return std::exchange (finishedJobs, {});
    }

    // Main thread, once the job's worker (if it had one) has ended: reports
    // a failure at once, keeps a success's summary for its turn, and lets go
    // of the processor and files. An output that was not committed takes its
    // temporary file with it.
    void settle (Job& job, ProgressBar& progress)
    {
        job.state = Job::State::finished;
        job.fraction.store (1.0);
        if (job.succeeded)
            job.report = formatFileReport (job.input, job.output, *job.reader, job.processor->getLatencySamples(),
                                           options, job.summary);
        else if (! job.stoppedByInterrupt)
        {
            progress.clear();
            printError (job.error);
        }

        job.outputFile.reset();
        job.processor.reset();
        job.reader.reset();
    }

    void printReportsInOrder (ProgressBar& progress)
    {
        for (; printed < jobs.size() && jobs[printed]->state == Job::State::finished; ++printed)
        {
            if (! jobs[printed]->succeeded)
                continue;
            progress.clear();
            std::cout << (anyReportPrinted ? "\n" : "") << jobs[printed]->report << std::flush;
            anyReportPrinted = true;
        }
    }

    // Each file weighs its length (and a little for the work around it).
    double fractionDone() const
    {
        double done = 0.0, total = 0.0;
        for (const auto& job : jobs)
        {
            const double weight = job->seconds + 0.1;
            total += weight;
            done += weight * job->fraction.load (std::memory_order_relaxed);
        }
        return total > 0.0 ? done / total : 1.0;
    }

    int countFinished() const
    {
        return (int) std::count_if (jobs.begin(), jobs.end(),
                                    [] (const auto& job) { return job->state == Job::State::finished; });
    }

    const Options& options;
    std::function<bool()> interrupted;
    const int workers;

    juce::AudioFormatManager formats;
    std::vector<std::unique_ptr<Job>> jobs;
    std::size_t printed = 0;
    bool anyReportPrinted = false;

    std::mutex finishedMutex;
    std::condition_variable finishedSignal;
    std::vector<Job*> finishedJobs;
};

int defaultJobCount()
{
    return (int) std::max (1u, std::thread::hardware_concurrency());
}
} // namespace

int renderBatch (const Options& options, const std::function<bool()>& interrupted)
{
    const auto folder = resolve (*options.outputFolder);
    if (auto error = checkOutputFolder (folder); error.isNotEmpty())
    {
        printError (error);
        return exitUsage;
    }

    std::vector<std::unique_ptr<Job>> jobs;
    if (auto error = planJobs (options.inputs, folder, jobs); error.isNotEmpty())
    {
        printError (error);
        return exitUsage;
    }

    // The preset and the settings are the same for every file: refuse them
    // once, before any file is touched.
    {
        QuenmireAudioProcessor probe;
        juce::String error;
        if (! configureProcessor (probe, options, error))
        {
            printError (error);
            return exitUsage;
        }
    }

    const int workers = std::min (options.jobs > 0 ? options.jobs : defaultJobCount(), (int) jobs.size());
    return Batch (options, interrupted, workers).run (std::move (jobs));
}
} // namespace ostra::render
