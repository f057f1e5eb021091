#include "Editor/PluginEditor.h"

#include "Editor/EditorSize.h"
#include "Editor/ResourceProvider.h"
#include "Editor/WebEngineDiagnosis.h"
#include "Processor/Params.h"
#include "Processor/PluginProcessor.h"

namespace
{
// The origin a development web server may serve the page from.
constexpr const char* developmentOrigin = QUENMIRE_DEV_ORIGIN;

// The identifiers of one kind of parameter, in host order: the relays of a
// kind are named by them, and relay k of a kind pairs with identifier k.
std::vector<juce::String> identifiersOfKind (ostra::params::Kind kind)
{
    std::vector<juce::String> ids;
    for (const auto& spec : ostra::params::all)
        if (spec.kind == kind)
            ids.push_back (juce::String::fromUTF8 (spec.id.data(), (int) spec.id.size()));
    return ids;
}

const std::vector<juce::String>& sliderIds()
{
    static const auto ids = identifiersOfKind (ostra::params::Kind::real);
    return ids;
}

const std::vector<juce::String>& choiceIds()
{
    static const auto ids = identifiersOfKind (ostra::params::Kind::choice);
    return ids;
}

const std::vector<juce::String>& toggleIds()
{
    static const auto ids = identifiersOfKind (ostra::params::Kind::boolean);
    return ids;
}

template <typename Relay>
void createRelays (const std::vector<juce::String>& ids, std::vector<std::unique_ptr<Relay>>& relays)
{
    for (const auto& id : ids)
        relays.push_back (std::make_unique<Relay> (id));
}

juce::WebBrowserComponent::Options buildWebViewOptions (
    juce::Component& editor, QuenmireAudioProcessor& processor, std::shared_ptr<ostra::PageGuard> guard,
    std::vector<std::unique_ptr<juce::WebSliderRelay>>& sliders,
    std::vector<std::unique_ptr<juce::WebComboBoxRelay>>& choices,
    std::vector<std::unique_ptr<juce::WebToggleButtonRelay>>& toggles)
{
    createRelays (sliderIds(), sliders);
    createRelays (choiceIds(), choices);
    createRelays (toggleIds(), toggles);

    auto options = juce::WebBrowserComponent::Options {}.withNativeIntegrationEnabled().withResourceProvider (
        [] (const juce::String& path) { return ostra::provideResource (path, ostra::webUiRoot()); }, developmentOrigin);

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

template <typename Attachment, typename Relay>
void attach (juce::AudioProcessorValueTreeState& store, const std::vector<juce::String>& ids,
             std::vector<std::unique_ptr<Relay>>& relays, std::vector<std::unique_ptr<Attachment>>& attachments)
{
    for (std::size_t k = 0; k < ids.size(); ++k)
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
    : AudioProcessorEditor (&p), processorRef (p), pageGuard (std::make_shared<ostra::PageGuard>()),
      webView (buildWebViewOptions (*this, p, pageGuard, sliderRelays, choiceRelays, toggleRelays))
{
    auto& store = processorRef.getParameterStore();
    attach (store, sliderIds(), sliderRelays, sliderAttachments);
    attach (store, choiceIds(), choiceRelays, choiceAttachments);
    attach (store, toggleIds(), toggleRelays, toggleAttachments);

    processorRef.getSession().checkForUpdate();

    setWantsKeyboardFocus (false);
    webView.setWantsKeyboardFocus (false);

    unavailableMessage.setJustificationType (juce::Justification::centred);
    unavailableMessage.setColour (juce::Label::textColourId, juce::Colour (unavailableTextColour));
    unavailableMessage.setFont (juce::FontOptions (18.0f));
    unavailableMessage.setMinimumHorizontalScale (1.0f);
    addChildComponent (unavailableMessage);
    webView.onEngineUnavailable = [this] (const juce::String& error) { showUnavailableMessage (error); };

    addAndMakeVisible (webView);
    webView.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    const auto size = ostra::editorSizeForScale (processorRef.getSession().getUiScale());
    setSize (size.getWidth(), size.getHeight());
    setResizable (true, true);
    setResizeLimits (ostra::designWidth / 2, ostra::designHeight / 2, ostra::designWidth * 2, ostra::designHeight * 2);
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio ((double) ostra::designWidth / (double) ostra::designHeight);
}

QuenmireAudioProcessorEditor::~QuenmireAudioProcessorEditor()
{
    // A learn the page started can no longer be answered.
    pageGuard->pageAlive.store (false);
    processorRef.getSession().abandonLearn();
}

void QuenmireAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void QuenmireAudioProcessorEditor::resized()
{
    webView.setBounds (getLocalBounds());
    unavailableMessage.setBounds (getLocalBounds().reduced (getWidth() / 10, 0));
}

bool QuenmireAudioProcessorEditor::WebView::pageLoadHadNetworkError (const juce::String& errorInfo)
{
    if (! errorInfo.startsWith (ostra::webEngineUnavailablePrefix))
        return WebBrowserComponent::pageLoadHadNetworkError (errorInfo);

    if (onEngineUnavailable != nullptr)
        onEngineUnavailable (errorInfo.fromFirstOccurrenceOf (ostra::webEngineUnavailablePrefix, false, false));
    return false;
}

void QuenmireAudioProcessorEditor::showUnavailableMessage (const juce::String& frameworkError)
{
    webView.setVisible (false);
    unavailableMessage.setText (ostra::explainUnavailableWebEngine (ostra::probeWebEngineSurroundings(),
                                                                    frameworkError),
                                juce::dontSendNotification);
    unavailableMessage.setVisible (true);
}

juce::String QuenmireAudioProcessorEditor::getUnavailableMessage() const
{
    return unavailableMessage.isVisible() ? unavailableMessage.getText() : juce::String();
}
