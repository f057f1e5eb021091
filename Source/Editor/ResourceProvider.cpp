#include "Editor/ResourceProvider.h"

#include "BinaryData.h"

#include <filesystem>
#include <unordered_map>

namespace ostra
{
namespace
{
juce::String mimeForExtension (const juce::String& extension)
{
    static const std::unordered_map<std::string, const char*> table {
        { "html", "text/html" },        { "htm", "text/html" },  { "css", "text/css" },     { "js", "text/javascript" },
        { "png", "image/png" },         { "jpg", "image/jpeg" }, { "jpeg", "image/jpeg" },  { "svg", "image/svg+xml" },
        { "ttf", "font/ttf" },          { "woff", "font/woff" }, { "woff2", "font/woff2" }, { "mp4", "video/mp4" },
        { "json", "application/json" },
    };
    const auto found = table.find (extension.toLowerCase().toStdString());
    return found != table.end() ? juce::String (found->second) : juce::String ("application/octet-stream");
}

// The part after the last "." of a file name; the whole name when it has none.
juce::String extensionOf (const juce::String& fileName)
{
    return fileName.fromLastOccurrenceOf (".", false, false);
}

juce::WebBrowserComponent::Resource makeResource (const void* data, size_t size, const juce::String& fileName)
{
    const auto* bytes = static_cast<const std::byte*> (data);
    return { std::vector<std::byte> (bytes, bytes + size), mimeForExtension (extensionOf (fileName)) };
}

// True when `candidate`, with every symbolic link resolved, lies inside
// `root` (also resolved). Errors (missing files, over-long paths) say no.
bool resolvesInside (const juce::File& candidate, const juce::File& root)
{
    std::error_code error;
    const auto resolvedRoot = std::filesystem::canonical (root.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto resolved = std::filesystem::canonical (candidate.getFullPathName().toStdString(), error);
    if (error)
        return false;

    auto r = resolvedRoot.begin();
    auto c = resolved.begin();
    for (; r != resolvedRoot.end(); ++r, ++c)
        if (c == resolved.end() || *r != *c)
            return false;
    return c != resolved.end();
}

std::optional<juce::WebBrowserComponent::Resource> fromDisk (const juce::String& relativePath, const juce::File& root)
{
    if (root == juce::File() || ! root.isDirectory())
        return std::nullopt;

    const auto file = root.getChildFile (relativePath);
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || ! file.isAChildOf (root)
        || ! resolvesInside (file, root))
        return std::nullopt;

    juce::MemoryBlock contents;
    if (! file.loadFileAsData (contents))
        return std::nullopt;
    return makeResource (contents.getData(), contents.getSize(), file.getFileName());
}

std::optional<juce::WebBrowserComponent::Resource> fromEmbedded (const juce::String& relativePath)
{
    const auto fileName = relativePath.fromLastOccurrenceOf ("/", false, false);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName != BinaryData::originalFilenames[i])
            continue;

        int size = 0;
        if (const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size))
            return makeResource (data, (size_t) size, fileName);
        return std::nullopt;
    }
    return std::nullopt;
}
} // namespace

const juce::File& webUiRoot()
{
#if defined(QUENMIRE_WEBUI_ROOT)
    static const juce::File root { juce::String (QUENMIRE_WEBUI_ROOT) };
#else
    static const juce::File root;
#endif
    return root;
}

std::optional<juce::WebBrowserComponent::Resource> provideResource (const juce::String& requestPath,
                                                                    const juce::File& developmentRoot)
{
    const auto path = requestPath.upToFirstOccurrenceOf ("?", false, false);
    const auto relativePath = path == "/" ? juce::String ("index.html")
                                          : path.fromFirstOccurrenceOf ("/", false, false);

    if (auto resource = fromDisk (relativePath, developmentRoot))
        return resource;
    return fromEmbedded (relativePath);
}
} // namespace ostra
