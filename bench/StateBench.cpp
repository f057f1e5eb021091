// Time to restore and to save the state blob, for an ordinary session and
// for the largest documents an attacker or a damaged file can hand the
// plug-in. A host restores and saves on its message thread, so each of
// these has to stay far below a frame's worth of stalling.

#include "Processor/PluginProcessor.h"
#include "Session/PluginState.h"
#include "Session/StoreTree.h"
#include "Session/XmlCheck.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
QuenmireAudioProcessor::Options benchOptions()
{
    QuenmireAudioProcessor::Options options;
    options.userFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quenmire-bench");
    options.updateBaseAddress = "http://127.0.0.1:9/api";
    return options;
}

juce::MemoryBlock blobOf (const juce::String& document)
{
    juce::MemoryBlock blob;
    const auto text = document.toStdString();
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    blob.append (&magic, 4);
    blob.append (&length, 4);
    blob.append (text.data(), text.size() + 1);
    return blob;
}

juce::MemoryBlock ordinaryBlob (QuenmireAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// 40,000 attributes the plug-in does not know on the root (about 390 KB).
juce::MemoryBlock manyUnknownAttributes (QuenmireAudioProcessor&)
{
    juce::MemoryOutputStream doc;
    doc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><QUENmire";
    for (int i = 0; i < 40000; ++i)
        doc << " a" << i << "=\"1\"";
    doc << "><PARAM id=\"clipDrive\" value=\"3\"/></QUENmire>";
    return blobOf (doc.toString());
}

// 100,000 nested elements (about 700 KB).
juce::MemoryBlock deeplyNested (QuenmireAudioProcessor&)
{
    return blobOf ("<QUENmire>" + juce::String::repeatedString ("<a>", 100000)
                   + juce::String::repeatedString ("</a>", 100000) + "</QUENmire>");
}

// Just under 1 MiB of elements with 60 attributes each, every attribute
// name different: each new name is added to the framework's global pool
// of names.
juce::MemoryBlock uniqueAttributeNames (QuenmireAudioProcessor&)
{
    juce::MemoryOutputStream doc;
    doc << "<QUENmire>";
    for (int e = 0, n = 0; doc.getDataSize() < 1000 * 1000; ++e)
    {
        doc << "<a";
        for (int a = 0; a < 60; ++a)
            doc << " u" << juce::String::toHexString (n++) << "=\"\"";
        doc << "/>";
    }
    doc << "</QUENmire>";
    return blobOf (doc.toString());
}

// The most an accepted document can hold: a saved session, with the
// stored slot, grown to the element and attribute limits (every added
// attribute name a new one, the roots' attributes as long as what is
// kept) and padded to just under 1 MiB.
juce::MemoryBlock largestAccepted (QuenmireAudioProcessor& p)
{
    p.getSession().selectAbSlot (1); // both slots stored
    p.getSession().selectAbSlot (0);
    const auto saved = ordinaryBlob (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

    int elements = 0, attributes = 0;
    std::function<void (const juce::XmlElement&)> count = [&] (const juce::XmlElement& e) {
        ++elements;
        attributes += e.getNumAttributes();
        for (auto* child : e.getChildIterator())
            count (*child);
    };
    count (*xml);

    auto* slot = xml->getChildByName ("abSlot1")->getChildElement (0);
    for (int e = 0; elements < ostra::xmlLimits::maxElements; ++e, ++elements)
        (e % 2 == 0 ? xml.get() : slot)->createNewChildElement (e % 4 < 2 ? "PARAM" : "Note");

    // Root attributes of the most that is kept (they are carried into every
    // later save), on the live root and the stored slot; then new names on
    // the elements below until the attribute limit.
    const auto addName = [&attributes] (juce::XmlElement& e, int valueBytes) {
        e.setAttribute ("u" + juce::String::toHexString (attributes), juce::String::repeatedString ("v", valueBytes));
        ++attributes;
    };
    for (auto* root : { xml.get(), slot })
        while (root->getNumAttributes() < ostra::xmlLimits::maxAttributesPerElement)
            addName (*root, (int) ostra::maxAttributeValueBytes);
    auto* pad = slot->getChildElement (slot->getNumChildElements() - 1);
    for (auto* child = xml->getChildElement (0); attributes < ostra::xmlLimits::maxAttributes - 1;
         child = child->getNextElement() != nullptr ? child->getNextElement() : xml->getChildElement (0))
        if (child != pad && child->getNumAttributes() < ostra::xmlLimits::maxAttributesPerElement)
            addName (*child, 1);

    // The rest of the 1 MiB in one value below the root.
    const auto format = juce::XmlElement::TextFormat().singleLine();
    const auto size = (int) xml->toString (format).getNumBytesAsUTF8();
    pad->setAttribute ("padding", juce::String::repeatedString ("x", (int) ostra::xmlLimits::maxBytes - 1024 - size));
    return blobOf (xml->toString (format));
}

using BlobMaker = juce::MemoryBlock (*) (QuenmireAudioProcessor&);

void restore (benchmark::State& state, BlobMaker make)
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuenmireAudioProcessor processor (benchOptions());
    const auto blob = make (processor);
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    state.counters["blob_KiB"] = (double) blob.getSize() / 1024.0;
    state.SetLabel (ostra::state::decode (blob.getData(), (int) blob.getSize()) ? "accepted" : "refused");
}

// Saving after the blob was restored: whatever the restore kept is written
// again on every later save.
void saveAfter (benchmark::State& state, BlobMaker make)
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuenmireAudioProcessor processor (benchOptions());
    const auto blob = make (processor);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }
    state.counters["saved_KiB"] = (double) saved.getSize() / 1024.0;
}
} // namespace

BENCHMARK_CAPTURE (restore, ordinary, &ordinaryBlob)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveAfter, ordinary, &ordinaryBlob)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, manyUnknownAttributes, &manyUnknownAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveAfter, manyUnknownAttributes, &manyUnknownAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, deeplyNested, &deeplyNested)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, uniqueAttributeNames, &uniqueAttributeNames)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, largestAccepted, &largestAccepted)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (saveAfter, largestAccepted, &largestAccepted)->Unit (benchmark::kMillisecond);
