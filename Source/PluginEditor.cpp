#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "ResourceProvider.h"

namespace
{
// Relay names, in the order the page lists them; relay k of each vector
// pairs with identifier k here.
constexpr const char* sliderIds[] = {
    "clipDrive", "clipCeiling", "clipSoftness", "clipStereoLink", "clipMix",
    "targetAmount", "targetSpeed", "targetMaxDrive",
    "charMorph", "charColor", "charAsymmetry", "charHarmonics", "charBias",
    "punchAmount", "punchSensitivity", "punchAttack", "punchRelease", "punchFocus",
    "inputTrim", "outGain", "masterRelease", "channelLink", "chaosAmount",
};
constexpr const char* choiceIds[] = { "oversampling" };
constexpr const char* toggleIds[] = {
    "charOn", "punchOn", "chaosOn", "targetOn", "truePeak", "autoGain",
    "punchMonitor", "clipMonitor", "delta", "bypass",
};

// The origin a development web server may serve the page from.
constexpr const char* developmentOrigin = QUENMIRE_DEV_ORIGIN;

juce::WebBrowserComponent::Options buildWebViewOptions (
    juce::Component& editor, QuenmireAudioProcessor& processor, std::shared_ptr<ostra::PageGuard> guard,
    std::vector<std::unique_ptr<juce::WebSliderRelay>>& sliders,
    std::vector<std::unique_ptr<juce::WebComboBoxRelay>>& choices,
    std::vector<std::unique_ptr<juce::WebToggleButtonRelay>>& toggles)
{
    for (auto* id : sliderIds)
        sliders.push_back (std::make_unique<juce::WebSliderRelay> (id));
    for (auto* id : choiceIds)
        choices.push_back (std::make_unique<juce::WebComboBoxRelay> (id));
    for (auto* id : toggleIds)
        toggles.push_back (std::make_unique<juce::WebToggleButtonRelay> (id));

    auto options = juce::WebBrowserComponent::Options {}
                       .withNativeIntegrationEnabled()
                       .withResourceProvider ([] (const juce::String& path)
                                              { return ostra::provideResource (path, ostra::webUiRoot()); },
                                              developmentOrigin);

    for (auto& [name, function] : ostra::makeNativeFunctions (processor, editor, std::move (guard)))
        options = options.withNativeFunction (name, std::move (function));

    for (auto& relay : sliders)
        options = options.withOptionsFrom (*relay);
    for (auto& relay : choices)
        options = options.withOptionsFrom (*relay);
    for (auto& relay : toggles)
        options = options.withOptionsFrom (*relay);

    return options;
}

template <typename Attachment, typename Relay, std::size_t N>
void attach (juce::AudioProcessorValueTreeState& store, const char* const (&ids)[N],
             std::vector<std::unique_ptr<Relay>>& relays, std::vector<std::unique_ptr<Attachment>>& attachments)
{
    for (std::size_t k = 0; k < N; ++k)
    {
        if (auto* parameter = store.getParameter (ids[k]))
        {
            auto attachment = std::make_unique<Attachment> (*parameter, *relays[k], nullptr);
            attachment->sendInitialUpdate();
            attachments.push_back (std::move (attachment));
        }
    }
}
} // namespace

QuenmireAudioProcessorEditor::QuenmireAudioProcessorEditor (QuenmireAudioProcessor& p)
    : AudioProcessorEditor (&p),
      processorRef (p),
      pageGuard (std::make_shared<ostra::PageGuard>()),
      webView (buildWebViewOptions (*this, p, pageGuard, sliderRelays, choiceRelays, toggleRelays))
{
    auto& store = processorRef.getParameterStore();
    attach (store, sliderIds, sliderRelays, sliderAttachments);
    attach (store, choiceIds, choiceRelays, choiceAttachments);
    attach (store, toggleIds, toggleRelays, toggleAttachments);

    processorRef.checkForUpdate();

    setWantsKeyboardFocus (false);
    webView.setWantsKeyboardFocus (false);

    addAndMakeVisible (webView);
    webView.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    const auto size = ostra::editorSizeForScale (processorRef.getUiScale());
    setSize (size.getWidth(), size.getHeight());
    setResizable (true, true);
    setResizeLimits (ostra::designWidth / 2, ostra::designHeight / 2, ostra::designWidth * 2, ostra::designHeight * 2);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) ostra::designWidth / (double) ostra::designHeight);
}

QuenmireAudioProcessorEditor::~QuenmireAudioProcessorEditor()
{
    // A learn the page started can no longer be answered.
    pageGuard->pageAlive.store (false);
    processorRef.abandonLearn();
}

void QuenmireAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void QuenmireAudioProcessorEditor::resized()
{
    webView.setBounds (getLocalBounds());
}
