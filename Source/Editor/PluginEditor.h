#pragma once

#include "Editor/NativeFunctions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

class QuenmireAudioProcessor;

// The plug-in window: one embedded web view showing the page, with a relay
// per parameter and the page's native functions. It draws nothing itself,
// except when the web engine cannot start or its process stops: then a
// plain panel says why in one sentence instead of leaving the window empty.
class QuenmireAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuenmireAudioProcessorEditor (QuenmireAudioProcessor&);
    ~QuenmireAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::WebBrowserComponent& getWebView() noexcept { return webView; }

    // The sentence the window shows in place of the page; empty while the
    // page is shown.
    juce::String getUnavailableMessage() const;

    static constexpr juce::uint32 backgroundColour = 0xff17180f;
    static constexpr juce::uint32 unavailableTextColour = 0xffd8d2bd;

private:
    QuenmireAudioProcessor& processorRef;
    std::shared_ptr<ostra::PageGuard> pageGuard;

    std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<juce::WebComboBoxRelay>> choiceRelays;
    std::vector<std::unique_ptr<juce::WebToggleButtonRelay>> toggleRelays;

    std::vector<std::unique_ptr<juce::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::WebComboBoxParameterAttachment>> choiceAttachments;
    std::vector<std::unique_ptr<juce::WebToggleButtonParameterAttachment>> toggleAttachments;

    // The framework's web view, listening for its report of an engine that
    // cannot start or has stopped.
    class WebView : public juce::WebBrowserComponent
    {
    public:
        using WebBrowserComponent::WebBrowserComponent;
        std::function<void (const juce::String&)> onEngineUnavailable;
        bool pageLoadHadNetworkError (const juce::String& errorInfo) override;
    };

    void showUnavailableMessage (const juce::String& frameworkError);

    WebView webView;
    juce::Label unavailableMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuenmireAudioProcessorEditor)
};
