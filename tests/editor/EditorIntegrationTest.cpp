// Drives the real editor in the real web engine: opens the plug-in window
// on an X display, waits for the page, and checks from inside the page that
// the native side answers, the relays move parameters both ways and every
// embedded file is served with its MIME type. Leaves a screenshot behind.
//
// Usage: quenmire_editor_integration <artifact-folder>

#include "BinaryData.h"
#include "IsolatedOptions.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <functional>
#include <iostream>

namespace
{
struct Check
{
    juce::String name;
    juce::String script;                              // evaluated in the page; stores window.__result
    std::function<bool (const juce::var&)> accept;    // judges the stored result
    std::function<void()> before;                     // native-side preparation
};

class Driver : private juce::Timer
{
public:
    Driver (juce::File artifacts) : artifactFolder (std::move (artifacts))
    {
        auto* drive = processor.getParameterStore().getParameter ("clipDrive");
        drive->setValueNotifyingHost (drive->convertTo0to1 (-6.5f)); // set before the editor opens
        processor.prepareToPlay (48000.0, 512);

        editor.reset (dynamic_cast<QuenmireAudioProcessorEditor*> (processor.createEditor()));
        window = std::make_unique<juce::DocumentWindow> ("QUENmire", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (20, 20);
        window->setVisible (true);

        buildChecks();
        startTimer (100);
    }

    ~Driver() override
    {
        window = nullptr;
        editor = nullptr;
    }

    int failures = 0, passes = 0;

private:
    void buildChecks()
    {
        const juce::String importJuce = "import('/juce/index.js').then(J => ";

        checks.push_back ({ "page loaded with the framework's backend",
                            "window.__result = (document.readyState === 'complete' && typeof window.__JUCE__ === 'object'"
                            " && typeof window.__JUCE__.backend === 'object') ? 'yes' : 'no';",
                            [] (const juce::var& r) { return r.toString() == "yes"; }, {} });
        checks.push_back ({ "page detects the native side",
                            "import('./juce-bridge.js').then(m => { window.__result = String(m.hasNativeBackend()); }, e => { window.__result = 'import failed ' + e; });",
                            [] (const juce::var& r) { return r.toString() == "true"; }, {} });
        checks.push_back ({ "getViewState answers version and design size",
                            importJuce + "J.getNativeFunction('getViewState')()).then(v => { window.__result = JSON.stringify(v); });",
                            [] (const juce::var& r)
                            {
                                const auto v = juce::JSON::parse (r.toString());
                                return v["version"].toString() == "0.4.5" && (int) v["designWidth"] == 1220
                                       && (int) v["designHeight"] == 1008 && (double) v["sampleRate"] == 48000.0;
                            }, {} });
        checks.push_back ({ "getAllParams has values set before opening",
                            importJuce + "J.getNativeFunction('getAllParams')()).then(v => { window.__result = JSON.stringify(v); });",
                            [] (const juce::var& r)
                            {
                                const auto v = juce::JSON::parse (r.toString());
                                return std::abs ((double) v["clipDrive"] + 6.5) < 1e-4 && (int) v["oversampling"] == 2
                                       && (bool) v["charOn"] && ! (bool) v["bypass"];
                            }, {} });
        checks.push_back ({ "a relay moved by the page sets the parameter",
                            importJuce + "{ J.getSliderState('clipDrive').setNormalisedValue(0.75);"
                                         " J.getToggleState('bypass').setValue(true);"
                                         " J.getComboBoxState('oversampling').setChoiceIndex(4); window.__result = 'sent'; });",
                            [this] (const juce::var& r)
                            {
                                auto& store = processor.getParameterStore();
                                return r.toString() == "sent"
                                       && std::abs (store.getRawParameterValue ("clipDrive")->load() - 12.0f) < 1e-3f
                                       && store.getRawParameterValue ("bypass")->load() > 0.5f
                                       && (int) store.getRawParameterValue ("oversampling")->load() == 4;
                            }, {} });
        checks.push_back ({ "a parameter changed natively reaches the page's relay state",
                            importJuce + "{ const s = J.getSliderState('outGain'); window.__result = String(s.getNormalisedValue()); });",
                            [] (const juce::var& r) { return std::abs (r.toString().getDoubleValue() - 0.25) < 1e-4; },
                            [this]
                            {
                                auto* out = processor.getParameterStore().getParameter ("outGain");
                                out->setValueNotifyingHost (out->convertTo0to1 (-12.0f));
                            } });

        // Every embedded file, fetched through the resource provider.
        juce::StringArray paths;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const juce::String name = BinaryData::originalFilenames[i];
            paths.add (name == "index.js" || name == "check_native_interop.js" ? "/juce/" + name : "/" + name);
        }
        checks.push_back ({ "every embedded file is served with its MIME type",
                            "Promise.all(" + juce::JSON::toString (juce::var (paths), true)
                                + ".map(p => fetch(p).then(r => r.blob().then(b => p + ' ' + r.status + ' ' + b.type + ' ' + b.size))))"
                                  ".then(a => { window.__result = a.join('\\n'); }, e => { window.__result = 'error ' + e; });",
                            [] (const juce::var& r)
                            {
                                const auto lines = juce::StringArray::fromLines (r.toString());
                                if (lines.size() != BinaryData::namedResourceListSize)
                                    return false;
                                for (auto& line : lines)
                                {
                                    const auto parts = juce::StringArray::fromTokens (line, " ", "");
                                    const auto expected = line.containsIgnoreCase (".js ") ? "text/javascript"
                                                        : line.contains (".css ") ? "text/css"
                                                        : line.contains (".html ") ? "text/html"
                                                        : line.contains (".png ") ? "image/png"
                                                        : line.contains (".jpg ") ? "image/jpeg"
                                                        : line.contains (".ttf ") ? "font/ttf" : "?";
                                    if (parts.size() < 4 || parts[1] != "200" || ! parts[2].startsWith (expected) || parts[3].getIntValue() <= 0)
                                    {
                                        std::cerr << "  served wrongly: " << line << "\n";
                                        return false;
                                    }
                                }
                                return true;
                            }, {} });
    }

    void evaluate (const juce::String& script)
    {
        editor->getWebView().evaluateJavascript (script, nullptr);
    }

    void timerCallback() override
    {
        ++ticks;
        if (ticks > 600) // 60 s
        {
            report (false, checks[(size_t) current].name + " (timed out; last result: " + lastResult + ")");
            finish();
            return;
        }

        if (current >= (int) checks.size())
        {
            if (! screenshotTaken)
            {
                takeScreenshot();
                screenshotTaken = true;
            }
            finish();
            return;
        }

        auto& check = checks[(size_t) current];
        if (! started)
        {
            if (check.before)
                check.before();
            evaluate ("window.__result = undefined; window.onunhandledrejection = e => { window.__result = 'rejected ' + e.reason; };"
                      " try { " + check.script + " } catch (e) { window.__result = 'threw ' + e; }");
            started = true;
            return;
        }

        editor->getWebView().evaluateJavascript ("window.__result === undefined ? '__pending__' : String(window.__result)",
            [this] (juce::WebBrowserComponent::EvaluationResult result)
            {
                if (current >= (int) checks.size())
                    return;
                const auto* value = result.getResult();
                if (value == nullptr)
                    return;
                lastResult = value->toString();
                if (lastResult == "__pending__")
                    return;
                auto& c = checks[(size_t) current];
                if (c.accept (*value))
                {
                    report (true, c.name);
                    next();
                }
                else if (++attempts > 30)
                {
                    report (false, c.name + " (got: " + lastResult.substring (0, 400) + ")");
                    next();
                }
                else
                {
                    started = false; // the page may not be ready yet: try again
                }
            });
    }

    void next()
    {
        ++current;
        started = false;
        attempts = 0;
        ticks = 0;
    }

    void report (bool ok, const juce::String& name)
    {
        (ok ? passes : failures)++;
        std::cout << (ok ? "[ ok ] " : "[FAIL] ") << name << std::endl;
    }

    void takeScreenshot()
    {
        artifactFolder.createDirectory();
        const auto target = artifactFolder.getChildFile ("editor-xvfb.png");
        juce::ChildProcess shot;
        if (shot.start (juce::StringArray { "import", "-window", "root", target.getFullPathName() }))
            shot.waitForProcessToFinish (20000);
        std::cout << "screenshot: " << target.getFullPathName() << (target.existsAsFile() ? "" : " (not written)") << std::endl;
    }

    void finish()
    {
        stopTimer();
        if (onFinished)
            onFinished();
    }

public:
    std::function<void()> onFinished;

private:

    QuenmireAudioProcessor processor { isolatedOptions() };
    std::unique_ptr<QuenmireAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::File artifactFolder;

    std::vector<Check> checks;
    int current = 0, attempts = 0, ticks = 0;
    bool started = false, screenshotTaken = false;
    juce::String lastResult;
};
} // namespace

// A JUCE application, so that the framework runs the web engine's child
// process from this same executable as it does for the stand-alone app.
class EditorIntegrationApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "quenmire_editor_integration"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        const auto argument = commandLine.unquoted().trim();
        const juce::File artifacts = argument.isNotEmpty() ? juce::File (argument)
                                                           : juce::File::getCurrentWorkingDirectory().getChildFile ("artifacts");
        driver = std::make_unique<Driver> (artifacts);
        driver->onFinished = [this]
        {
            std::cout << driver->passes << " passed, " << driver->failures << " failed" << std::endl;
            setApplicationReturnValue (driver->failures == 0 && driver->passes > 0 ? 0 : 1);
            quit();
        };
    }

    void shutdown() override { driver = nullptr; }
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<Driver> driver;
};

START_JUCE_APPLICATION (EditorIntegrationApp)
