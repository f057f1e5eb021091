#pragma once

#include "Editor/NativeFunctions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

class QuenmireAudioProcessor;

// The plug-in window: one embedded web view showing the page, with a relay
// per parameter and the page's native functions. It draws nothing itself.
class QuenmireAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuenmireAudioProcessorEditor (QuenmireAudioProcessor&);
    ~QuenmireAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::WebBrowserComponent& getWebView() noexcept { return webView; }

    static constexpr juce::uint32 backgroundColour = 0xff17180f;

private:
    QuenmireAudioProcessor& processorRef;
    std::shared_ptr<ostra::PageGuard> pageGuard;

    std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<juce::WebComboBoxRelay>> choiceRelays;
    std::vector<std::unique_ptr<juce::WebToggleButtonRelay>> toggleRelays;

    std::vector<std::unique_ptr<juce::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::WebComboBoxParameterAttachment>> choiceAttachments;
    std::vector<std::unique_ptr<juce::WebToggleButtonParameterAttachment>> toggleAttachments;

    juce::WebBrowserComponent webView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuenmireAudioProcessorEditor)
};
