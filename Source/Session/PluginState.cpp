#include "Session/PluginState.h"

#include "Session/StoreTree.h"
#include "Session/XmlCheck.h"

#include <cstring>

namespace ostra::state
{
namespace
{
constexpr juce::uint32 blobMagic = 0x21324356; // "VC2!"

const juce::Identifier uiModeAttribute { "uiMode" };
const juce::Identifier uiScaleAttribute { "uiScale" };
const juce::Identifier updateCheckAttribute { "updateCheck" };
const juce::Identifier abSlotAttribute { "abSlot" };
const juce::Identifier presetNameAttribute { "presetName" };

juce::Identifier slotElementName (int index)
{
    return index == 0 ? juce::Identifier ("abSlot0") : juce::Identifier ("abSlot1");
}

void removeChildrenNamed (juce::ValueTree& tree, const juce::Identifier& type)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (type))
            tree.removeChild (i, nullptr);
}

void appendSlot (juce::ValueTree& tree, int index, const juce::ValueTree& slot)
{
    juce::ValueTree element (slotElementName (index));
    element.appendChild (slot.createCopy(), nullptr);
    tree.appendChild (element, nullptr);
}

bool holdsSettings (const juce::ValueTree& slot)
{
    return slot.isValid() && slot.getNumChildren() > 0;
}
} // namespace

juce::MemoryBlock encode (juce::ValueTree tree, const Settings& settings, const std::array<juce::ValueTree, 2>& slots)
{
    removeChildrenNamed (tree, slotElementName (0));
    removeChildrenNamed (tree, slotElementName (1));

    tree.setProperty (uiModeAttribute, settings.easyMode ? "easy" : "advanced", nullptr);
    tree.setProperty (uiScaleAttribute, juce::String (settings.uiScale), nullptr);
    tree.setProperty (updateCheckAttribute, settings.updateCheck ? "1" : "0", nullptr);
    tree.setProperty (abSlotAttribute, settings.abSlot != 0 ? "1" : "0", nullptr);
    tree.setProperty (presetNameAttribute, settings.presetName, nullptr);

    // Only the inactive slot is written: the active one is the live settings.
    if (settings.abSlot != 0)
    {
        if (holdsSettings (slots[0]))
            appendSlot (tree, 0, slots[0]);
    }
    else if (holdsSettings (slots[1]))
    {
        appendSlot (tree, 1, slots[1]);
    }

    juce::MemoryBlock blob;
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

std::optional<Decoded> decode (const void* data, int sizeInBytes)
{
    // The framework's binary XML wrapper: magic, length (read as signed),
    // UTF-8 text. Only the bytes present are read when the length overstates.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != blobMagic)
        return std::nullopt;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return std::nullopt;

    // The text is checked before anything else walks it: invalid UTF-8 can
    // make the framework's XML parser step past the end of the string, and
    // a document type, deep nesting or a huge document can exhaust its stack.
    const auto* utf8 = static_cast<const char*> (data) + 8;
    // Like the framework's own reader, the text ends at a zero byte.
    const auto size = ::strnlen (utf8, (std::size_t) std::min (sizeInBytes - 8, length));
    if (! isWellFormedXml (utf8, size))
        return std::nullopt;

    const auto text = juce::String::fromUTF8 (utf8, (int) size);
    const auto xml = juce::parseXML (text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("QUENmire"))
        return std::nullopt;

    Decoded result;
    result.live = storeTreeFromXml (*xml);

    // The first element inside "abSlot0" (A) or "abSlot1" (B), when the
    // first such slot element holds one.
    for (int index = 0; index < 2; ++index)
        if (const auto* element = xml->getChildByName (slotElementName (index)))
            for (const auto* stored : element->getChildIterator())
                if (! stored->isTextElement())
                {
                    result.slots[(size_t) index] = storeTreeFromXml (*stored);
                    break;
                }

    const auto& root = result.live;
    if (root.hasProperty (uiModeAttribute))
        result.easyMode = root[uiModeAttribute].toString() != "advanced";
    if (root.hasProperty (uiScaleAttribute))
        result.uiScale = juce::jlimit (minUiScale, maxUiScale, root[uiScaleAttribute].toString().getIntValue());
    if (root.hasProperty (updateCheckAttribute))
        result.updateCheck = (bool) root[updateCheckAttribute];
    if (root.hasProperty (presetNameAttribute))
        result.presetName = root[presetNameAttribute].toString();
    result.bWasActive = root.hasProperty (abSlotAttribute) && root[abSlotAttribute].toString().getIntValue() > 0;

    return result;
}
} // namespace ostra::state
