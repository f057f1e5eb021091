#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace hosttest
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356;

// The component state: the plug-in's binary XML (magic, length, text, a
// terminating zero) followed by whatever the wrapper appends.
struct ComponentState
{
    juce::MemoryBlock bytes;

    size_t documentEnd() const
    {
        if (bytes.getSize() < 9 || juce::ByteOrder::littleEndianInt (bytes.getData()) != binaryXmlMagic)
            return 0;
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (bytes.getData(), 4));
        return std::min (bytes.getSize(), 8 + length + 1);
    }
};

std::unique_ptr<juce::XmlElement> hostWrapper (const juce::MemoryBlock& hostState)
{
    return juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
}

ComponentState componentOf (const juce::XmlElement& wrapper)
{
    ComponentState state;
    if (auto* component = wrapper.getChildByName ("IComponent"))
        state.bytes.fromBase64Encoding (component->getAllSubText());
    return state;
}
} // namespace

juce::File bundleUnderTest()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("QUENMIRE_VST3", {});
    return juce::File (fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (QUENMIRE_VST3_BUNDLE));
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundleUnderTest().getFullPathName());
    if (types.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << bundleUnderTest().getFullPathName();
        return {};
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << "loading failed: " << error;
        return {};
    }

    // Before the first message-loop turn: the plug-in's first update check
    // waits for its first timer tick and honours a restored "off".
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    if (auto document = pluginDocument (state))
    {
        document->setAttribute ("updateCheck", "0");
        const auto edited = withPluginDocument (state, *document);
        instance->setStateInformation (edited.getData(), (int) edited.getSize());
    }

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

std::unique_ptr<juce::XmlElement> pluginDocument (const juce::MemoryBlock& hostState)
{
    auto wrapper = hostWrapper (hostState);
    if (wrapper == nullptr)
        return {};
    const auto component = componentOf (*wrapper);
    if (component.documentEnd() == 0)
        return {};
    return juce::AudioProcessor::getXmlFromBinary (component.bytes.getData(), (int) component.documentEnd());
}

juce::MemoryBlock withPluginDocument (const juce::MemoryBlock& hostState, const juce::XmlElement& document)
{
    auto wrapper = hostWrapper (hostState);
    if (wrapper == nullptr)
        return {};
    const auto component = componentOf (*wrapper);
    const auto end = component.documentEnd();

    juce::MemoryBlock rebuilt;
    juce::AudioProcessor::copyXmlToBinary (document, rebuilt);
    rebuilt.append (juce::addBytesToPointer (component.bytes.getData(), end), component.bytes.getSize() - end);

    if (auto* element = wrapper->getChildByName ("IComponent"))
    {
        element->deleteAllTextElements();
        element->addTextElement (rebuilt.toBase64Encoding());
    }
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*wrapper, result);
    return result;
}

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, int index)
{
    return *plugin.getParameters()[index];
}

void setPlain (juce::AudioPluginInstance& plugin, int index, float plainValue)
{
    // The host sees normalised values only; find the one whose text reads
    // back as the plain value by bisection (every range here is monotonic).
    auto& p = parameter (plugin, index);
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 40; ++i)
    {
        const float mid = 0.5f * (lo + hi);
        (p.getText (mid, 64).getFloatValue() < plainValue ? lo : hi) = mid;
    }
    p.setValueNotifyingHost (0.5f * (lo + hi));
}

int countChildProcesses()
{
    const auto self = juce::String ((int) getpid());
    int n = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // pid (comm) state ppid ...: the name may hold spaces, so read after ')'.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() > 2 && fields[2] == self)
            ++n;
    }
    return n;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace hosttest
