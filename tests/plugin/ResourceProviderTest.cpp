/*
 * Tests provideResource, which maps a request path to an optional resource of bytes and a MIME
 * type. It takes a file from a development folder on disk when one is given and holds the file,
 * and otherwise takes it from the embedded BinaryData under a resource name built from the file
 * name. The fixture builds that folder in a scratch location next to a file outside it, so the
 * tests can check that paths and links never reach beyond the folder.
 */
#include "Editor/ResourceProvider.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <unistd.h>

using ostra::provideResource;

namespace
{
juce::String textOf (const juce::WebBrowserComponent::Resource& r)
{
    // The resource bytes are not null-terminated, so the explicit length bounds the decode.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
}

int embeddedSize (const char* resourceName)
{
    int size = 0;
    // getNamedResource writes the resource's byte count into size and leaves 0 there for an
    // unknown name.
    BinaryData::getNamedResource (resourceName, size);
    return size;
}

// A development folder with a file inside, and a secret outside it.
class DevelopmentFolder : public testing::Test
{
protected:
    juce::TemporaryFile scratch;
    // The temporary file is used only for its unique path, which serves as a directory name.
    // createDirectory makes the parents of WebUI, and TearDown removes the whole tree.
    juce::File base = scratch.getFile();
    juce::File root = base.getChildFile ("WebUI");
    juce::File secret = base.getChildFile ("secret.txt");

    void SetUp() override
    {
        ASSERT_TRUE (root.createDirectory());
        ASSERT_TRUE (root.getChildFile ("style.css").replaceWithText ("body { color: red; }"));
        ASSERT_TRUE (root.getChildFile ("CAPS.JS").replaceWithText ("x"));
        ASSERT_TRUE (root.getChildFile ("notes.txt").replaceWithText ("t"));
        ASSERT_TRUE (root.getChildFile ("empty.css").create());
        ASSERT_TRUE (root.getChildFile ("sub").createDirectory());
        ASSERT_TRUE (secret.replaceWithText ("do not serve"));
    }
    void TearDown() override { base.deleteRecursively(); }
};
} // namespace

TEST (ResourceProvider, EmbeddedFilesByPathWithTheirTypes)
{
    struct Case
    {
        const char* path;
        const char* resourceName;
        const char* mime;
    };
    // The query string is ignored, "/" means index.html, and folders in the path do not matter, as
    // "/made/up/folder/ui.js" shows. In resource names, dots become underscores and dashes are
    // dropped, so "ostra-ui.css" maps to ostraui_css.
    const Case cases[] = {
        { "/", "index_html", "text/html" },
        { "/index.html?v=3&x=/y", "index_html", "text/html" },
        { "/img/logo.png", "logo_png", "image/png" },
        { "/img/background.jpg", "background_jpg", "image/jpeg" },
        { "/fonts/digital-7.ttf", "digital7_ttf", "font/ttf" },
        { "/juce/index.js", "index_js", "text/javascript" },
        { "/juce/check_native_interop.js", "check_native_interop_js", "text/javascript" },
        { "/made/up/folder/ui.js", "ui_js", "text/javascript" },
        { "/style.css", "style_css", "text/css" },
        { "/ostra-ui.css", "ostraui_css", "text/css" },
        { "/juce-bridge.js", "jucebridge_js", "text/javascript" },
        { "/lib/param-table.js", "paramtable_js", "text/javascript" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // A default juce::File means no development folder, so only embedded data can answer.
        const auto r = provideResource (c.path, juce::File());
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->mimeType, juce::String (c.mime));
        EXPECT_GT (r->data.size(), 0u);
        EXPECT_EQ ((int) r->data.size(), embeddedSize (c.resourceName));
    }
}

TEST (ResourceProvider, UnknownOrMiscasedNamesAreNotServed)
{
    // The embedded lookup is case-sensitive. An empty path, a folder path and percent-encoded dots
    // are each refused.
    for (const char* path : { "/img/Logo.png", "/nothing-here.js", "/img/", "", "/%2e%2e%2fsecret.txt" })
        EXPECT_FALSE (provideResource (path, juce::File()).has_value()) << path;
}

TEST (ResourceProvider, EmbeddedLookupIsByResourceNameNotFileName)
{
    int size = -1;
    EXPECT_NE (BinaryData::getNamedResource ("ui_js", size), nullptr);
    EXPECT_GT (size, 0);
    // The file name with its dot is not a key, and the miss resets size to 0 even though it held
    // the previous size.
    EXPECT_EQ (BinaryData::getNamedResource ("ui.js", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST_F (DevelopmentFolder, DiskCopyWinsAndIsReadAfresh)
{
    auto r = provideResource ("/style.css", root);
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (textOf (*r), "body { color: red; }");
    EXPECT_EQ (r->mimeType, "text/css");

    ASSERT_TRUE (root.getChildFile ("style.css").replaceWithText ("body { color: blue; }"));
    // Each request reads the disk again, and the query string is dropped before the file is looked
    // up.
    EXPECT_EQ (textOf (*provideResource ("/style.css?reload=1", root)), "body { color: blue; }");

    ASSERT_TRUE (root.getChildFile ("style.css").deleteFile());
    // Once the disk copy is gone, the same path falls back to the embedded file of that name.
    r = provideResource ("/style.css", root);
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ ((int) r->data.size(), embeddedSize ("style_css"));
}

TEST_F (DevelopmentFolder, MimeTypesOfDiskFiles)
{
    // Disk files get their type from a case-insensitive extension match, unlike the case-sensitive
    // embedded names. An unknown extension gets application/octet-stream.
    EXPECT_EQ (provideResource ("/CAPS.JS", root)->mimeType, "text/javascript");
    EXPECT_EQ (provideResource ("/notes.txt", root)->mimeType, "application/octet-stream");
    const auto empty = provideResource ("/empty.css", root);
    ASSERT_TRUE (empty.has_value());
    // An empty file is still served, with no bytes, rather than treated as missing.
    EXPECT_TRUE (empty->data.empty());
}

TEST_F (DevelopmentFolder, NothingOutsideTheFolderIsServed)
{
    // One link points at the secret file and one at the folder's parent, so both a linked file and
    // a linked directory lead outside.
    ASSERT_EQ (symlink (secret.getFullPathName().toRawUTF8(),
                        root.getChildFile ("link.txt").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (symlink (base.getFullPathName().toRawUTF8(), root.getChildFile ("up").getFullPathName().toRawUTF8()), 0);

    // 3000 repetitions of "a/" make a path over 6000 characters long, which must be refused
    // outright.
    const juce::String longName = juce::String::repeatedString ("a/", 3000) + "secret.txt";
    const char* paths[] = {
        "/../secret.txt", "/sub/../../secret.txt", "//secret.txt",     "/link.txt",
        "/up/secret.txt", "/%2e%2e/secret.txt",    "/..%2fsecret.txt", "/sub",
    };
    for (const char* path : paths)
    {
        SCOPED_TRACE (path);
        const auto r = provideResource (path, root);
        // A path may still be answered, for example from embedded data, as long as the secret's
        // contents never come back.
        if (r.has_value())
        {
            EXPECT_NE (textOf (*r), "do not serve");
        }
    }
    const auto absolute = provideResource ("/" + secret.getFullPathName(), root);
    EXPECT_FALSE (absolute.has_value() && textOf (*absolute) == "do not serve");
    EXPECT_FALSE (provideResource ("/" + longName, root).has_value());
    // A folder is not a file: falls through to the embedded lookup by name.
    EXPECT_FALSE (provideResource ("/sub", root).has_value());
}

TEST_F (DevelopmentFolder, MissingFolderMeansEmbeddedOnly)
{
    // A folder that does not exist is treated like no folder at all.
    const auto r = provideResource ("/ui.js", base.getChildFile ("not-there"));
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ ((int) r->data.size(), embeddedSize ("ui_js"));
}
