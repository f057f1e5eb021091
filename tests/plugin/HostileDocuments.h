#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Documents that a session file, a preset someone shared or a damaged disk
// can hand the plug-in, each of which either crashed the host (the
// framework's XML parser recursing until the stack was gone), stalled it
// for seconds, or slipped past the well-formedness check. Restoring or
// loading any of them must change nothing at all.
struct HostileDocument
{
    const char* what;
    juce::String text;
};

inline std::vector<HostileDocument> hostileDocuments()
{
    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const juce::String params = "<PARAM id=\"clipDrive\" value=\"-20\"/><PARAM id=\"clipCeiling\" value=\"-9\"/>";

    juce::String manyAttributes = declaration + "<QUENmire presetName=\"Hostile\"";
    for (int i = 0; i < 40000; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    manyAttributes << ">" << params << "</QUENmire>";

    const juce::String laughs = "<!DOCTYPE QUENmire [ <!ENTITY a \"lol\">"
                                " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"> ]>";

    return {
        { "a recursive entity (130 bytes)",
          "<!DOCTYPE QUENmire [ <!ENTITY a \"xx&a;\"> ]><QUENmire presetName=\"&a;\">" + params + "</QUENmire>" },
        { "entities that expand tenfold per level", laughs + "<QUENmire presetName=\"&d;\">" + params + "</QUENmire>" },
        { "an external entity",
          "<!DOCTYPE QUENmire [ <!ENTITY e SYSTEM \"/etc/passwd\"> ]><QUENmire presetName=\"&e;\">" + params
              + "</QUENmire>" },
        { "a document type alone", declaration + "<!DOCTYPE QUENmire><QUENmire>" + params + "</QUENmire>" },
        { "100,000 nested elements (700 KB)",
          declaration + "<QUENmire>" + params + juce::String::repeatedString ("<a>", 100000)
              + juce::String::repeatedString ("</a>", 100000) + "</QUENmire>" },
        { "33 levels of nesting",
          declaration + "<QUENmire>" + params + juce::String::repeatedString ("<a>", 32)
              + juce::String::repeatedString ("</a>", 32) + "</QUENmire>" },
        { "40,000 unknown attributes (389 KB)", manyAttributes },
        { "more than 1 MiB",
          declaration + "<QUENmire presetName=\"" + juce::String::repeatedString ("x", 1024 * 1024) + "\">" + params
              + "</QUENmire>" },
        { "an undeclared entity", declaration + "<QUENmire presetName=\"&a;\">" + params + "</QUENmire>" },
        { "a reference to character 0", declaration + "<QUENmire presetName=\"a&#0;b\">" + params + "</QUENmire>" },
        // Found by fuzzing: the framework's parser stepped back to the
        // instruction and skipped it again, for ever.
        { "a processing instruction before text inside the root",
          declaration + "<QUENmire>" + params + "<?xml version=\"1.0\"?>\"/></QUENmire>" },
    };
}
