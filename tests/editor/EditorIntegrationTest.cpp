// Drives the real editor in the real web engine: opens the plug-in window
// on an X display, waits for the page, and checks from inside the page that
// the native side answers, the relays move parameters both ways and every
// embedded file is served with its MIME type. Then kills the engine's
// process under the open editor, and opens one without a display: the
// window must say why in a sentence and close without waiting. Leaves
// screenshots behind.
//
// Usage: quenmire_editor_integration <artifact-folder>

#include "BinaryData.h"
#include "Editor/PluginEditor.h"
#include "IsolatedOptions.h"
#include "Processor/PluginProcessor.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include <unistd.h>

namespace
{
// One step of the run. Steps are built with positional brace lists, so the field order matters: a
// list of five entries fills up to `screenshot`, and a sixth sets `artefactOnly`. The timer runs
// `before`, then the script, and then polls until `accept` takes the stored result, a retry limit
// is reached or the time runs out.
struct Check
{
    juce::String name;
    juce::String script;                           // evaluated in the page; stores window.__result
    std::function<bool (const juce::var&)> accept; // judges the stored result
    std::function<void()> before;                  // native-side preparation
    juce::String screenshot {};                    // taken once the check passed, when named
    bool artefactOnly = false;                     // a screenshot step: a miss is logged, not failed
};

// Runs an async page script and stores "ready" once it has finished.
juce::String whenDone (const juce::String& body)
{
    // The body runs inside an async function, so it may use `await` and the `sleep` helper. It
    // must end its own statements, because the closing assignment is appended directly after it.
    // 'ready' is stored only when the body finishes; a throw or rejection stores 'error ' plus the
    // reason, which the 'ready' judges reject.
    return "(async () => { const sleep = ms => new Promise(r => setTimeout(r, ms)); " + body
        + " window.__result = 'ready'; })().catch(e => { window.__result = 'error ' + e; });";
}

// What the host sees of the parameters: each change and each gesture begin
// and end, per parameter, in order ("B" begin, "V" value, "E" end).
class HostLog : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers on every parameter of the processor it was given and keeps a reference to it. It
    // must therefore be destroyed before that processor, which the member order in Driver ensures.
    explicit HostLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~HostLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Used as the `before` step of each host check, so the log holds only that check's events.
    // Because `before` runs again on every retry, the log is also cleared on each retry.
    void clear()
    {
        const juce::ScopedLock sl (lock);
        entries.clear();
    }

    // Entries start with a space because `add` prepends one, so the result is trimmed. For
    // example, " B V E" comes back as "B V E". A parameter with no events gives an empty string.
    juce::String of (const juce::String& id) const
    {
        const juce::ScopedLock sl (lock);
        return entries.contains (id) ? entries[id].trim() : juce::String();
    }

private:
    // Logs are keyed by the parameter's ID when it has one, such as "clipMix", which the checks
    // look up by name. Any other parameter is keyed by its index as text.
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->paramID;
        return juce::String (index);
    }

    // Listener callbacks may arrive on whichever thread changed the parameter, and the page checks
    // read the log from the message thread, so appending happens under the lock.
    void add (int index, const char* what)
    {
        const juce::ScopedLock sl (lock);
        const auto id = idOf (index);
        // For an unknown key, `entries[id]` is empty, so the first event of a parameter is stored
        // as " B", " V" or " E".
        entries.set (id, entries[id] + " " + what);
    }

    // The new value is ignored: only the order of events matters to the checks.
    void parameterValueChanged (int index, float) override { add (index, "V"); }
    void parameterGestureChanged (int index, bool starting) override { add (index, starting ? "B" : "E"); }

    juce::AudioProcessor& processor;
    juce::CriticalSection lock;
    juce::HashMap<juce::String, juce::String> entries;
};

// One gesture: a begin, at least one value, one end.
bool isOneGesture (const juce::String& log)
{
    // For example, "B V V E" passes. "B E" fails because it has fewer than three tokens and no
    // value. "B V E B V E" fails because its middle holds E and B, which means two gestures.
    const auto tokens = juce::StringArray::fromTokens (log, " ", "");
    if (tokens.size() < 3 || tokens[0] != "B" || tokens[tokens.size() - 1] != "E")
        return false;
    for (int i = 1; i < tokens.size() - 1; ++i)
        if (tokens[i] != "V")
            return false;
    return true;
}

// Runs the checks one per step on a 100 ms timer. After the last check it moves on to the phases
// where the engine is unavailable, then calls `onFinished`.
class Driver : private juce::Timer
{
public:
    // All native state is set before the editor opens. The check on `getAllParams` expects the
    // drive at -6.5, and the check on `getViewState` expects the 48000 Hz rate given here.
    Driver (juce::File artifacts) : artifactFolder (std::move (artifacts))
    {
        auto* drive = processor.getParameterStore().getParameter ("clipDrive");
        // `convertTo0to1` maps -6.5 in the parameter's own units to the normalised value that
        // `setValueNotifyingHost` takes.
        drive->setValueNotifyingHost (drive->convertTo0to1 (-6.5f)); // set before the editor opens
        processor.prepareToPlay (48000.0, 512);

        // A newer version is known, so the page announces it.
        {
            auto& record = processor.getSession().getUpdateCheck();
            // The record is written under its own lock, as any other reader of `latest` would
            // expect.
            const juce::ScopedLock sl (record.lock);
            record.latest = "0.5.0";
        }

        // `reference` never gets an editor. It holds the preset as loaded natively, and the preset
        // and A/B checks compare the edited processor against it.
        reference.getSession().getPresetManager().load ("Tape Warmth");

        openEditor();
        buildChecks();
        // At 100 ms per tick, the time-out of 600 ticks in `timerCallback` comes to about 60 s.
        startTimer (100);
    }

    ~Driver() override
    {
        // The window shows the editor without owning it, so the window goes first and never points
        // at an editor that has already been deleted.
        window = nullptr;
        editor = nullptr;
    }

    // Read by the application's `onFinished` to print the totals and choose the exit code.
    int failures = 0, passes = 0;

private:
    // The checks run in the order they are pushed here, and later ones start from the state
    // earlier ones leave behind. For example, the relay check sets bypass on and oversampling to
    // 4, and the A/B checks rely on the preset that was just loaded.
    void buildChecks()
    {
        // A prefix for scripts that call into the framework's module; each script that uses it
        // closes the `then(J => ...)` call itself.
        const juce::String importJuce = "import('/juce/index.js').then(J => ";

        checks.push_back (
            { "page loaded with the framework's backend",
              "window.__result = (document.readyState === 'complete' && typeof window.__JUCE__ === 'object'"
              " && typeof window.__JUCE__.backend === 'object') ? 'yes' : 'no';",
              [] (const juce::var& r) { return r.toString() == "yes"; },
              {} });
        // Imports the page's own module relative to the page, which proves that the page can find
        // the native side by itself.
        checks.push_back ({ "page detects the native side",
                            "import('./juce-bridge.js').then(m => { window.__result = String(m.hasNativeBackend()); }, "
                            "e => { window.__result = 'import failed ' + e; });",
                            [] (const juce::var& r) { return r.toString() == "true"; },
                            {} });
        checks.push_back (
            { "getViewState answers version and design size",
              importJuce
                  + "J.getNativeFunction('getViewState')()).then(v => { window.__result = JSON.stringify(v); });",
              [] (const juce::var& r) {
                  const auto v = juce::JSON::parse (r.toString());
                  // The sample rate is the one passed to `prepareToPlay`, so it is compared
                  // exactly rather than within a tolerance.
                  return v["version"].toString() == "0.4.5" && (int) v["designWidth"] == 1220
                      && (int) v["designHeight"] == 1008 && juce::exactlyEqual ((double) v["sampleRate"], 48000.0);
              },
              {} });
        checks.push_back (
            { "getAllParams has values set before opening",
              importJuce
                  + "J.getNativeFunction('getAllParams')()).then(v => { window.__result = JSON.stringify(v); });",
              [] (const juce::var& r) {
                  const auto v = juce::JSON::parse (r.toString());
                  // The drive was set to -6.5 before opening. The other three values are what this
                  // check expects from parameters the test never touches before the editor opens.
                  return std::abs ((double) v["clipDrive"] + 6.5) < 1e-4 && (int) v["oversampling"] == 2
                      && (bool) v["charOn"] && ! (bool) v["bypass"];
              },
              {} });
        // The relays may reach the processor after the script has already stored 'sent'. A miss
        // makes the timer run the script again, up to 30 times.
        checks.push_back (
            { "a relay moved by the page sets the parameter",
              importJuce
                  + "{ J.getSliderState('clipDrive').setNormalisedValue(0.75);"
                    " J.getToggleState('bypass').setValue(true);"
                    " J.getComboBoxState('oversampling').setChoiceIndex(4); window.__result = 'sent'; });",
              [this] (const juce::var& r) {
                  auto& store = processor.getParameterStore();
                  return r.toString() == "sent"
                      && std::abs (store.getRawParameterValue ("clipDrive")->load() - 12.0f) < 1e-3f
                      && store.getRawParameterValue ("bypass")->load() > 0.5f
                      && (int) store.getRawParameterValue ("oversampling")->load() == 4;
              },
              {} });
        // The native `before` sets the output gain to -12 in the parameter's units, and the page
        // must then read the normalised 0.25 from the relay.
        checks.push_back (
            { "a parameter changed natively reaches the page's relay state",
              importJuce
                  + "{ const s = J.getSliderState('outGain'); window.__result = String(s.getNormalisedValue()); });",
              [] (const juce::var& r) { return std::abs (r.toString().getDoubleValue() - 0.25) < 1e-4; },
              [this] {
                  auto* out = processor.getParameterStore().getParameter ("outGain");
                  out->setValueNotifyingHost (out->convertTo0to1 (-12.0f));
              } });

        // Every embedded file, fetched through the resource provider.
        juce::StringArray paths;
        // Builds one URL per embedded resource: the two framework scripts are served under /juce/
        // and every other file from the root.
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const juce::String name = BinaryData::originalFilenames[i];
            paths.add (name == "index.js" || name == "check_native_interop.js" ? "/juce/" + name : "/" + name);
        }
        // The path list is embedded into the script as a JSON array. Each fetch produces one line
        // in the form "path status type size", and the lines are joined with newlines.
        checks.push_back (
            { "every embedded file is served with its MIME type",
              "Promise.all(" + juce::JSON::toString (juce::var (paths), true)
                  + ".map(p => fetch(p).then(r => r.blob().then(b => p + ' ' + r.status + ' ' + b.type + ' ' + "
                    "b.size))))"
                    ".then(a => { window.__result = a.join('\\n'); }, e => { window.__result = 'error ' + e; });",
              [] (const juce::var& r) {
                  const auto lines = juce::StringArray::fromLines (r.toString());
                  // One line per embedded file is required, so a file that is missing or
                  // duplicated fails the check.
                  if (lines.size() != BinaryData::namedResourceListSize)
                      return false;
                  for (auto& line : lines)
                  {
                      const auto parts = juce::StringArray::fromTokens (line, " ", "");
                      // The extension is found with a trailing space, so it matches the end of the
                      // path and not text inside it. An unknown extension expects "?", which no
                      // served type starts with. For example, "/index.html 200 text/html 5321"
                      // needs status "200", a type starting with "text/html" and a size above 0.
                      const auto expected = line.containsIgnoreCase (".js ") ? "text/javascript"
                          : line.contains (".css ")                          ? "text/css"
                          : line.contains (".html ")                         ? "text/html"
                          : line.contains (".png ")                          ? "image/png"
                          : line.contains (".jpg ")                          ? "image/jpeg"
                          : line.contains (".ttf ")                          ? "font/ttf"
                                                                             : "?";
                      // `startsWith` lets a type with parameters after it, such as a charset,
                      // still match.
                      if (parts.size() < 4 || parts[1] != "200" || ! parts[2].startsWith (expected)
                          || parts[3].getIntValue() <= 0)
                      {
                          std::cerr << "  served wrongly: " << line << "\n";
                          return false;
                      }
                  }
                  return true;
              },
              {} });

        const auto ready = [] (const juce::var& r) { return r.toString() == "ready"; };
        // Captures by reference, so it may only be called while `buildChecks` is running. Each
        // step it adds only logs a miss and takes its screenshot once the page reports 'ready'.
        const auto shot = [&] (const juce::String& name, const juce::String& body, const juce::String& file) {
            checks.push_back ({ "screenshot: " + name, whenDone (body), ready, {}, file, true });
        };
        // An opening fragment: callers append the scale and "));", so `setScale + "70)); "` awaits
        // the native call with 70.
        const juce::String setScale = "await import('/juce/index.js').then(J => J.getNativeFunction('setEditorScale')(";
        // Closes the preset list if it is open, by clicking the preset display again, and presses
        // the action button of any open overlay. This lets each round start from a bare view.
        const juce::String closeAll =
            "document.querySelector('.preset-list.open') && document.querySelector('.preset-display').click();"
            " document.querySelector('.overlay.open .action')?.click();";

        // Each round takes four screenshots: easy, advanced, preset list, then settings. The first
        // step dismisses the toast and closes whatever the previous round left open, such as the
        // settings dialog.
        for (const auto* scale : { "100", "70" })
        {
            const juce::String s (scale);
            shot ("easy view " + s,
                  "document.querySelector('#toast')?.click(); " + setScale + s + ")); " + closeAll
                      + " document.querySelector('.mode-easy').click(); await sleep (800);",
                  "real-easy-" + s + "-A.png");
            shot ("advanced view " + s, "document.querySelector('.mode-advanced').click(); await sleep (800);",
                  "real-advanced-" + s + "-A.png");
            shot ("preset list " + s, "document.querySelector('.preset-display').click(); await sleep (800);",
                  "real-presets-" + s + "-A.png");
            shot ("settings dialog " + s, closeAll + " document.querySelector('.gear').click(); await sleep (800);",
                  "real-settings-" + s + "-A.png");
        }

        // The page must both name the preset and leave every parameter equal to `reference`, which
        // loaded the same preset natively.
        checks.push_back (
            { "loading Tape Warmth from the preset bar sets the parameters",
              whenDone (setScale + "100)); " + closeAll
                        + " document.querySelector('.mode-easy').click();"
                          " document.querySelector('.preset-display').click(); await sleep (300);"
                          " const item = [...document.querySelectorAll('.preset-name')].find(b => b.textContent === "
                          "'Tape Warmth');"
                          " if (! item) throw 'no Tape Warmth in the list'; item.click(); await sleep (500);"),
              [this, ready] (const juce::var& r) {
                  return ready (r) && processor.getSession().getPresetName() == "Tape Warmth"
                      && sameParameters (reference);
              },
              {},
              {} });

        // Both the native slot index and the page's `slot-b` class must change. The screenshot is
        // taken only after the check passes.
        checks.push_back (
            { "switching to B from the page flips settings and palette",
              whenDone ("const b = [...document.querySelectorAll('.ab-slot')].find(x => x.textContent === 'B');"
                        " b.click(); await sleep (600);"
                        " if (! document.documentElement.classList.contains('slot-b')) throw 'no slot-b class';"),
              [this, ready] (const juce::var& r) { return ready (r) && processor.getSession().getAbSlot() == 1; },
              {},
              "real-easy-100-B.png" });
        shot ("advanced view in B", "document.querySelector('.mode-advanced').click(); await sleep (800);",
              "real-advanced-100-B.png");
        shot ("advanced view in B at 70", setScale + "70)); await sleep (800);", "real-advanced-70-B.png");
        shot ("easy view in B at 70", "document.querySelector('.mode-easy').click(); await sleep (800);",
              "real-easy-70-B.png");

        // Requiring the parameters to equal `reference` again shows that slot A kept the preset
        // while B was active.
        checks.push_back (
            { "switching back to A from the page restores Tape Warmth",
              whenDone ("const a = [...document.querySelectorAll('.ab-slot')].find(x => x.textContent === 'A');"
                        " a.click(); await sleep (600);"
                        " if (document.documentElement.classList.contains('slot-b')) throw 'still slot-b';"),
              [this, ready] (const juce::var& r) {
                  return ready (r) && processor.getSession().getAbSlot() == 0 && sameParameters (reference);
              },
              {},
              {} });

        // Only the visible dial is used, since `offsetParent` is null for knobs that are hidden.
        // The result must land between 0.5 and 24 after five wheel steps.
        checks.push_back (
            { "turning the drive knob on the page moves the parameter",
              whenDone ("const dial = [...document.querySelectorAll('.knob[data-param=\"clipDrive\"] .knob-dial')]"
                        ".find(d => d.offsetParent !== null);"
                        " for (let i = 0; i < 5; ++i) { dial.dispatchEvent (new WheelEvent ('wheel', { deltaY: -100, "
                        "bubbles: true, cancelable: true }));"
                        " await sleep (50); } await sleep (400);"),
              [this, ready] (const juce::var& r) {
                  const float drive = processor.getParameterStore().getRawParameterValue ("clipDrive")->load();
                  return ready (r) && drive > 0.5f && drive <= 24.0f;
              },
              {},
              {} });

        addHostChecks();
    }

    // The page as a host sees it: one gesture per drag, wheel burst, typed
    // entry or drag cut short; native changes shown at once; the keyboard
    // handed back after a choice; an open field committed by another knob.
    void addHostChecks()
    {
        // Same judge as in `buildChecks`: the page script finished without a throw or rejection.
        const auto ready = [] (const juce::var& r) { return r.toString() == "ready"; };
        // Helpers shared by the host checks. `knob` picks the visible knob for an ID, `centre`
        // gives its dial's midpoint, and `pointer` sends pointer events with one fixed pointer ID,
        // so each sequence reads as a single pointer.
        const juce::String knob =
            "const knob = id => [...document.querySelectorAll('.knob[data-param=\"' + id + '\"]')]"
            ".find(k => k.offsetParent !== null);"
            " const centre = k => { const r = k.querySelector('.knob-dial').getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2]; };"
            " const pointer = (k, type, x, y) => k.dispatchEvent (new PointerEvent (type, { pointerId: 7,"
            " clientX: x, clientY: y, button: 0, isPrimary: true, bubbles: true, cancelable: true }));";
        // Reads the processor's raw value, in the parameter's own units.
        const auto value = [this] (const char* id) {
            return processor.getParameterStore().getRawParameterValue (id)->load();
        };
        const auto clearLog = [this] { hostLog.clear(); };
        // A finished page script and exactly one gesture on the parameter.
        const auto oneGesture = [this] (const juce::var& r, const char* id) {
            const auto log = hostLog.of (id);
            const bool ok = r.toString() == "ready" && isOneGesture (log);
            if (! ok)
                std::cout << "  page: " << r.toString().substring (0, 200) << "; host saw for " << id << ": [" << log
                          << "]" << std::endl;
            return ok;
        };

        screenshotStep ("advanced view at 100 for the host checks",
                        "await import('/juce/index.js').then(J => J.getNativeFunction('setEditorScale')(100));"
                        " document.querySelector('.mode-advanced').click(); await sleep (800);",
                        "real-advanced-100-before-host.png");

        // Five moves of 4 px each, then a release 20 px above the centre. The host must see one
        // begin, any number of values and one end.
        checks.push_back (
            { "a knob drag on the page is one host gesture",
              whenDone (
                  knob
                  + " const k = knob ('clipSoftness'); const [x, y] = centre (k);"
                    " pointer (k, 'pointerdown', x, y);"
                    " for (let i = 1; i <= 5; ++i) { pointer (k, 'pointermove', x, y - 4 * i); await sleep (30); }"
                    " pointer (k, 'pointerup', x, y - 20); await sleep (300);"),
              [oneGesture] (const juce::var& r) { return oneGesture (r, "clipSoftness"); }, clearLog });
        // Three wheel steps 40 ms apart, then a 700 ms wait before 'ready', so the page has ended
        // the burst's gesture before the log is judged.
        checks.push_back (
            { "a wheel burst on the page is one host gesture",
              whenDone (knob
                        + " const d = knob ('clipMix').querySelector('.knob-dial');"
                          " for (let i = 0; i < 3; ++i) { d.dispatchEvent (new WheelEvent ('wheel', { deltaY: 100,"
                          " bubbles: true, cancelable: true })); await sleep (40); } await sleep (700);"),
              [oneGesture] (const juce::var& r) { return oneGesture (r, "clipMix"); }, clearLog });
        // Types 40 when the knob reads 60% and 60 otherwise, so the value always changes. For the
        // same reason, either number is accepted.
        checks.push_back (
            { "a typed entry on the page is one host gesture",
              whenDone (knob
                        + " const k = knob ('channelLink'); const was = k.querySelector('.knob-readout').textContent;"
                          " k.querySelector('.knob-readout').click();"
                          " const f = k.querySelector('.knob-input'); f.value = was === '60%' ? '40' : '60';"
                          " f.dispatchEvent (new KeyboardEvent ('keydown', { key: 'Enter', bubbles: true, cancelable: "
                          "true }));"
                          " await sleep (300);"),
              [oneGesture, value] (const juce::var& r) {
                  const auto link = value ("channelLink");
                  return oneGesture (r, "channelLink")
                      && (std::abs (link - 60.0f) < 1e-3f || std::abs (link - 40.0f) < 1e-3f);
              },
              clearLog });
        // A window blur in the middle of a drag must close the gesture and drop the knob's
        // 'active' class.
        checks.push_back (
            { "a drag cut short by the window losing focus ends its host gesture",
              whenDone (
                  knob
                  + " const k = knob ('clipStereoLink'); const [x, y] = centre (k);"
                    " pointer (k, 'pointerdown', x, y);"
                    " for (let i = 1; i <= 3; ++i) { pointer (k, 'pointermove', x, y + 4 * i); await sleep (30); }"
                    " window.dispatchEvent (new Event ('blur')); await sleep (300);"
                    " if (k.classList.contains ('active')) throw 'still active';"),
              [oneGesture] (const juce::var& r) { return oneGesture (r, "clipStereoLink"); }, clearLog });

        // A change made natively while the editor is open (here by the native
        // function that applies a learned drive, which the page's relays
        // play no part in), timed from the call to the knob's new reading.
        checks.push_back (
            { "a value set natively shows on the page within 100 ms",
              "(async () => { " + knob
                  + " const J = await import('/juce/index.js'); const t0 = performance.now();"
                    " const readout = () => knob ('clipDrive').querySelector('.knob-readout').textContent;"
                    " const [drive, text] = readout() === '+7.5 dB' ? [5.5, '+5.5 dB'] : [7.5, '+7.5 dB'];"
                    " await J.getNativeFunction('learnApply')(drive); let shown = -1;"
                    " for (let i = 0; i < 120 && shown < 0; ++i) {"
                    " if (readout() === text) shown = performance.now() - t0;"
                    " else await new Promise (r => setTimeout (r, 5)); }"
                    " window.__result = 'shown ' + shown.toFixed (1); })().catch(e => { window.__result = 'error ' + "
                    "e; });",
              [] (const juce::var& r) {
                  // Polls up to 120 times, 5 ms apart. The script stores 'shown -1.0' when the
                  // reading never appears, which fails the `ms >= 0.0` test. It toggles between
                  // +7.5 and +5.5 dB so the reading changes even on a retry.
                  const auto text = r.toString();
                  const auto ms = text.fromFirstOccurrenceOf ("shown ", false, false).getDoubleValue();
                  std::cout << "  " << text << " ms" << std::endl;
                  return text.startsWith ("shown ") && ms >= 0.0 && ms < 100.0;
              },
              {} });
        // The native `before` acts like host automation: a begin, a value of 4.5 in parameter
        // units, then an end. The page polls for up to about a second for the knob to read '+4.5
        // dB'.
        checks.push_back (
            { "host automation of a parameter moves its knob on the page",
              whenDone (knob
                        + " for (let i = 0; i < 100; ++i) {"
                          " if (knob ('inputTrim').querySelector('.knob-readout').textContent === '+4.5 dB') break;"
                          " await sleep (10); }"
                          " const t = knob ('inputTrim').querySelector('.knob-readout').textContent;"
                          " if (t !== '+4.5 dB') throw 'reads ' + t;"),
              ready, [this] {
                  auto* trim = processor.getParameterStore().getParameter ("inputTrim");
                  trim->beginChangeGesture();
                  trim->setValueNotifyingHost (trim->convertTo0to1 (4.5f));
                  trim->endChangeGesture();
              } });
        // Wraps the backend's `emitEvent` for 200 ms to count native invocations of
        // `releaseKeyboardFocus`, then puts it back. Focus must also have left the select for the
        // body.
        checks.push_back (
            { "after a choice of oversampling the page hands the keyboard back",
              whenDone (
                  "const emit = window.__JUCE__.backend.emitEvent.bind (window.__JUCE__.backend); let released = 0;"
                  " window.__JUCE__.backend.emitEvent = (id, p) => { if (id === '__juce__invoke'"
                  " && p.name === 'releaseKeyboardFocus') ++released; return emit (id, p); };"
                  " const s = document.querySelector('#grid .combo[data-param=\"oversampling\"] select');"
                  " s.focus(); s.value = '1'; s.dispatchEvent (new Event ('change', { bubbles: true }));"
                  " await sleep (200); window.__JUCE__.backend.emitEvent = emit;"
                  " if (document.activeElement !== document.body) throw 'focus on ' + document.activeElement.tagName;"
                  " if (released < 1) throw 'keyboard kept';"),
              [ready, value] (const juce::var& r) { return ready (r) && (int) value ("oversampling") == 1; },
              {} });
        // Presses and releases a different knob while a typed -3 is still open, so the field is
        // committed by the press and not by Enter.
        checks.push_back (
            { "pressing another knob commits an open value field",
              whenDone (knob
                        + " const k = knob ('outGain'); k.querySelector('.knob-readout').click();"
                          " const f = k.querySelector('.knob-input'); f.value = '-3';"
                          " const o = knob ('clipSoftness'); const [x, y] = centre (o);"
                          " pointer (o, 'pointerdown', x, y); pointer (o, 'pointerup', x, y); await sleep (300);"
                          " if (k.classList.contains ('editing')) throw 'field still open';"),
              [ready, value] (const juce::var& r) { return ready (r) && std::abs (value ("outGain") + 3.0f) < 1e-3f; },
              {} });
        // Only a pause, so the screenshot shows the page as the host checks left it.
        screenshotStep ("advanced view after the host checks", "await sleep (500);", "real-advanced-100-host.png");
    }

    // The same kind of step as the `shot` lambda in `buildChecks`, but as a member so
    // `addHostChecks` can add one too.
    void screenshotStep (const juce::String& name, const juce::String& body, const juce::String& file)
    {
        checks.push_back ({ "screenshot: " + name,
                            whenDone (body),
                            [] (const juce::var& r) { return r.toString() == "ready"; },
                            {},
                            file,
                            true });
    }

    // Whether every parameter of the processor equals that of `other`.
    bool sameParameters (QuenmireAudioProcessor& other)
    {
        // Compares normalised values index by index with a tolerance of 1e-6. Both processors are
        // the same class built with the same options, so their parameter lists line up.
        const auto& mine = processor.getParameters();
        const auto& theirs = other.getParameters();
        for (int i = 0; i < mine.size(); ++i)
            if (std::abs (mine[i]->getValue() - theirs[i]->getValue()) > 1e-6f)
            {
                return false;
            }
        return true;
    }

    // The result is discarded; checks read their outcome by polling `window.__result`.
    void evaluate (const juce::String& script) { editor->getWebView().evaluateJavascript (script, nullptr); }

    // Each tick does one thing. If the current script has not started, it runs `before` and
    // injects the script; otherwise it asks the page for `window.__result`. The answer arrives
    // later in the callback, which advances, retries or fails the check.
    void timerCallback() override
    {
        if (current >= (int) checks.size())
        {
            unavailableEnginePhases();
            return;
        }

        ++ticks;
        // `ticks` is reset only by `next()`, so retries share one 60 s budget. A timed-out check
        // that is not a screenshot step ends the whole run at once, skipping the phases where the
        // engine is unavailable.
        if (ticks > 600) // 60 s
        {
            if (checks[(size_t) current].artefactOnly)
            {
                std::cout << "[miss] " << checks[(size_t) current].name << " (timed out)" << std::endl;
                next();
                return;
            }
            report (false, checks[(size_t) current].name + " (timed out; last result: " + lastResult + ")");
            finish();
            return;
        }

        auto& check = checks[(size_t) current];
        if (! started)
        {
            if (check.before)
                check.before();
            // Clearing `__result` first lets the poll tell pending from done. Synchronous throws
            // and unhandled rejections are stored too, so a broken script fails quickly rather
            // than by time-out.
            evaluate ("window.__result = undefined; window.onunhandledrejection = e => { window.__result = 'rejected ' "
                      "+ e.reason; };"
                      " try { "
                      + check.script + " } catch (e) { window.__result = 'threw ' + e; }");
            started = true;
            return;
        }

        // Returns '__pending__' while the script is still running, so a result that is truly
        // undefined and one that has not arrived yet stay apart.
        editor->getWebView()
            .evaluateJavascript ("window.__result === undefined ? '__pending__' : String(window.__result)",
                                 [this] (juce::WebBrowserComponent::EvaluationResult result) {
                                     // An answer can arrive after the last check has already moved
                                     // `current` past the end.
                                     if (current >= (int) checks.size())
                                         return;
                                     const auto* value = result.getResult();
                                     // No value at all: an answer the web view lost on the way
                                     // (seen under load); the next poll asks again.
                                     if (value == nullptr || value->isVoid() || value->isUndefined())
                                         return;
                                     lastResult = value->toString();
                                     if (lastResult == "__pending__")
                                     {
                                         // A request the web view dropped (seen under heavy load):
                                         // ask again rather than wait for the time-out.
                                         if (++pendingPolls % 200 == 0)
                                             started = false;
                                         return;
                                     }
                                     auto& c = checks[(size_t) current];
                                     if (c.accept (*value))
                                     {
                                         report (true, c.name);
                                         if (c.screenshot.isNotEmpty())
                                             takeScreenshot (c.screenshot);
                                         next();
                                     }
                                     else if (++attempts > 30)
                                     {
                                         if (c.artefactOnly)
                                             std::cout << "[miss] " << c.name
                                                       << " (got: " << lastResult.substring (0, 200) << ")"
                                                       << std::endl;
                                         else
                                             report (false, c.name + " (got: " + lastResult.substring (0, 400) + ")");
                                         next();
                                     }
                                     else
                                     {
                                         started = false; // the page may not be ready yet: try again
                                     }
                                 });
    }

    // The web engine's helper processes: children of this process started
    // with the framework's helper flag.
    static juce::Array<int> helperProcesses()
    {
        // Scans every directory in /proc; entries without matching stat fields are skipped.
        juce::Array<int> pids;
        const auto self = juce::String ((int) getpid());
        for (const auto& entry :
             juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            // The stat line is split only after the last ')', because the command name inside the
            // parentheses may itself contain spaces.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
            juce::MemoryBlock commandLine; // the arguments, each ended by a zero byte
            entry.getFile().getChildFile ("cmdline").loadFileAsData (commandLine);
            const std::string arguments (static_cast<const char*> (commandLine.getData()), commandLine.getSize());
            // The arguments are separated by zero bytes, so searching for the flag followed by
            // '\0' matches it as a whole argument, never as the start of a longer one.
            if (fields.size() > 2 && fields[2] == self
                && arguments.find (std::string ("--juce-gtkwebkitfork-child") + '\0') != std::string::npos)
                pids.add (entry.getFile().getFileName().getIntValue());
        }
        return pids;
    }

    void openEditor()
    {
        // Called twice: once at start-up and again after DISPLAY is unset, so the second editor
        // starts its engine without a display.
        editor.reset (dynamic_cast<QuenmireAudioProcessorEditor*> (processor.createEditor()));
        window = std::make_unique<juce::DocumentWindow> ("QUENmire", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        // The window shows the editor without owning it, and its size follows the editor's; the
        // unique_ptr `editor` stays the owner.
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
    }

    // Closes the editor as a host does; fails when that takes long (it
    // used to wait forever once the engine's process had died).
    void closeEditor (const juce::String& what)
    {
        // Times only the destruction of the window and the editor, which is what a host waits on
        // when it closes the plug-in.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        window = nullptr;
        editor = nullptr;
        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
        std::cout << "  closed " << what << " in " << elapsedMs << " ms" << std::endl;
        // It takes milliseconds; a dead helper used to cost 1.5 s, or a wait without end.
        report (elapsedMs < 1000.0, "closing the editor " + what + " returns at once");
    }

    // After the page checks: the editor when its web engine's process dies
    // under it, and when the engine cannot start for want of a display.
    // Each time the window shows one sentence saying why, and closes
    // without waiting.
    void unavailableEnginePhases()
    {
        // A state machine run once per tick after the last check. Phase 0 kills the helper, phase
        // 1 waits for the message and reopens the editor without a display, and phase 2 waits for
        // the second message and finishes.
        ++phaseTicks;
        // The message, once it has been up for half a second (so that the
        // screenshot shows the window as the user sees it), or after 30 s.
        const auto waitFor = [this] (const juce::String& expected, const juce::String& name, const juce::String& shot) {
            const auto message = editor->getUnavailableMessage();
            shownTicks = message.isEmpty() ? 0 : shownTicks + 1;
            if (shownTicks < 5 && phaseTicks < 300)
                return false;
            report (message == expected, name + " (shown: \"" + message + "\")");
            if (shot.isNotEmpty())
                takeScreenshot (shot);
            return true;
        };

        if (phase == 0)
        {
            const auto helpers = helperProcesses();
            // Every helper found is killed, whatever the count; the count itself is reported as a
            // separate result.
            report (helpers.size() == 1, "the web engine runs in one helper process");
            for (auto pid : helpers)
                ::kill (pid, SIGKILL);
            phase = 1;
            phaseTicks = 0;
        }
        else if (phase == 1)
        {
            if (! waitFor ("The interface cannot be shown: its web engine's process stopped; close and reopen this "
                           "window to try again.",
                           "a helper that died is noticed and the window says so", "real-engine-stopped.png"))
                return;
            closeEditor ("after its helper died");
            report (helperProcesses().isEmpty(), "no helper process is left");

            // Saved so phase 2 can put the variable back for the screenshot command, which needs
            // the X display.
            display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
            ::unsetenv ("DISPLAY");
            openEditor();
            phase = 2;
            phaseTicks = 0;
        }
        else if (phase == 2)
        {
            // Back for the screenshot tool once the window has told.
            if (editor->getUnavailableMessage().isNotEmpty() || phaseTicks >= 300)
                ::setenv ("DISPLAY", display.toRawUTF8(), 1);
            if (! waitFor ("The interface cannot be shown: there is no display (DISPLAY is not set, or its X server "
                           "cannot be reached).",
                           "without a display the window says so", "real-no-display.png"))
                return;
            closeEditor ("without a display");
            report (helperProcesses().isEmpty(), "no helper process is left");
            // The timer stops in `finish()`, so no tick ever runs with phase 3.
            phase = 3;
            finish();
        }
    }

    // Resets every counter kept per check, so the next check starts with a full 60 s budget, 30
    // retries and its script not yet run.
    void next()
    {
        ++current;
        started = false;
        attempts = 0;
        ticks = 0;
        pendingPolls = 0;
    }

    // Passes and failures are counted here only; screenshot misses are printed elsewhere and never
    // counted.
    void report (bool ok, const juce::String& name)
    {
        (ok ? passes : failures)++;
        std::cout << (ok ? "[ ok ] " : "[FAIL] ") << name << std::endl;
    }

    // Grabs the plug-in window from the X display (the web view draws into
    // a native child window that the framework's own snapshots don't see).
    void takeScreenshot (const juce::String& fileName)
    {
        // Runs the `import` command on the root window, cropped to the editor's screen bounds. For
        // example, an editor of 1220 by 1008 at (0, 0) gives "1220x1008+0+0". It waits up to 20 s,
        // and a missing file is only noted, never counted as a failure.
        artifactFolder.createDirectory();
        const auto target = artifactFolder.getChildFile (fileName);
        const auto area = editor->getScreenBounds();
        const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
            + juce::String (area.getX()) + "+" + juce::String (area.getY());
        juce::ChildProcess shot;
        if (shot.start (juce::StringArray { "import", "-window", "root", "-crop", geometry, "+repage",
                                            target.getFullPathName() }))
            shot.waitForProcessToFinish (20000);
        std::cout << "  screenshot " << target.getFullPathName() << (target.existsAsFile() ? "" : " (not written)")
                  << std::endl;
    }

    void finish()
    {
        // The timer stops first, so no tick can run between the report and the application
        // quitting.
        stopTimer();
        if (onFinished)
            onFinished();
    }

public:
    // Set by the application right after construction. Timer callbacks run on the message thread
    // only after `initialise` returns, so the first tick always sees it.
    std::function<void()> onFinished;

private:
    // Declared before `hostLog`, which listens to it, and before `editor` and `window`, so all
    // three are destroyed before it.
    QuenmireAudioProcessor processor { isolatedOptions() };
    HostLog hostLog { processor };
    QuenmireAudioProcessor reference { isolatedOptions() }; // "Tape Warmth" loaded natively
    std::unique_ptr<QuenmireAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::File artifactFolder;

    std::vector<Check> checks;
    // The position in `checks` and the per-check counters that `next()` resets.
    int current = 0, attempts = 0, ticks = 0, pendingPolls = 0;
    // State of the phases where the engine is unavailable; `shownTicks` is shared by both waits.
    int phase = 0, phaseTicks = 0, shownTicks = 0;
    juce::String display;
    // Whether the current check's script has been injected. Setting it to false makes the next
    // tick run `before` and the script again.
    bool started = false;
    // The last answer the page gave, quoted in the time-out message.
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
    // Lets several runs, for example with different artifact folders, go on at the same time.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // The whole command line is taken as one folder path, unquoted and trimmed. Without an
        // argument, the folder is ./artifacts in the current directory.
        const auto argument = commandLine.unquoted().trim();
        const juce::File artifacts = argument.isNotEmpty()
            ? juce::File (argument)
            : juce::File::getCurrentWorkingDirectory().getChildFile ("artifacts");
        driver = std::make_unique<Driver> (artifacts);
        driver->onFinished = [this] {
            std::cout << driver->passes << " passed, " << driver->failures << " failed" << std::endl;
            // Exits with 0 only when nothing failed and at least one check passed, so a run that
            // checked nothing fails as well.
            setApplicationReturnValue (driver->failures == 0 && driver->passes > 0 ? 0 : 1);
            quit();
        };
    }

    // Destroying the driver closes any open window and the editor before the application exits.
    void shutdown() override { driver = nullptr; }
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<Driver> driver;
};

// Creates the application object and runs the framework's message loop, which drives the timer.
START_JUCE_APPLICATION (EditorIntegrationApp)
