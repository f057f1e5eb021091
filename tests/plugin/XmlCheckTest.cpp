/*
 * Checks ostra::isWellFormedXml, a yes-or-no test on a juce::String, in three tables: hand-written
 * documents that are or are not well formed, text written by juce::XmlElement itself, and
 * documents built to sit just inside or just past each limit. The boundary pairs show the limits:
 * 32 levels of nesting, 64 attributes on one element, 4,096 elements, 1,024 attributes in all, and
 * 1 MiB. The rows are independent of each other, and a failure prints the row's text or
 * description.
 */
#include "Session/XmlCheck.h"

#include <gtest/gtest.h>

TEST (XmlCheck, AcceptsCompleteDocumentsOnly)
{
    struct Case
    {
        const char* text;
        bool ok;
    };
    // Duplicate attribute names are refused only within one element; the same name on a parent and
    // its child passes. A '>' inside a quoted value is accepted, a '<' is not.
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A b=\"1\"><C d='x &gt; y'/></A>", true },
        { "\xEF\xBB\xBF<A/>", true },
        { "<!-- note -->\r\n<A>\n  text <![CDATA[<raw>]]> <B></B>\n</A>\n<!-- end -->", true },
        { "<A b=\"a>b\"/>", true },
        { "", false },
        { "   ", false },
        { "<A>", false },
        { "<A></A", false },
        { "<A></B>", false },
        { "<A><B></A></B>", false },
        { "<A/><B/>", false },
        { "<A/>trailing", false },
        { "text<A/>", false },
        { "<A b=\"1/>", false },
        { "<A b=1/>", false },
        { "<A b=\"1\"c=\"2\"/>", false },
        { "<A b=\"1\" b=\"2\"/>", false },
        { "<A><B b=\"1\" c=\"2\" b=\"1\"></B></A>", false },
        { "<A b=\"1\"><B b=\"1\"/></A>", true },
        { "<A b=\"<\"/>", false },
        { "</A>", false },
        { "<>", false },
        { "<A><!-- open </A>", false },
        { "<A><![CDATA[ open </A>", false },
        { "<?xml version=\"1.0\"", false },
    };
    // The texts are decoded as UTF-8 so that multi-byte rows reach the check as characters rather
    // than raw bytes.
    for (const auto& c : cases)
        EXPECT_EQ (ostra::isWellFormedXml (juce::String::fromUTF8 (c.text)), c.ok) << c.text;
}

// Everything the framework writes passes.
TEST (XmlCheck, AcceptsTheFrameworksOwnOutput)
{
    juce::XmlElement root ("QUENmire");
    // A value with markup characters, both quotes, a tab, a newline and a control character forces
    // the framework to escape them; both the default multi-line format and the single-line format
    // must pass.
    root.setAttribute ("presetName", "a<b>&\"c\" '\t\n\x01");
    auto* child = root.createNewChildElement ("PARAM");
    child->setAttribute ("value", 1.5);
    root.addTextElement ("x < y & z");
    EXPECT_TRUE (ostra::isWellFormedXml (root.toString()));
    EXPECT_TRUE (ostra::isWellFormedXml (root.toString (juce::XmlElement::TextFormat().singleLine())));
}

namespace
{
// Opens and closes `depth` elements, so the root counts as level one: nested (2) is
// "<e><e></e></e>".
juce::String nested (int depth)
{
    return juce::String::repeatedString ("<e>", depth) + juce::String::repeatedString ("</e>", depth);
}

// A root holding `count` empty elements in all, itself included.
juce::String withElements (int count)
{
    // The root plus count - 1 children: withElements (4096) holds 4,095 "<b/>".
    return "<A>" + juce::String::repeatedString ("<b/>", count - 1) + "</A>";
}

// A root holding elements of 50 attributes, `count` attributes in all.
juce::String withAttributesInAll (int count)
{
    juce::String s ("<A>");
    // Every 50th attribute starts a new <b> element, closing the one before with "/>" first. For
    // 1,024 this makes 21 elements, the last with 24 attributes, so no single element nears 64 and
    // only the total is tested.
    for (int i = 0; i < count; ++i)
        s << (i % 50 == 0 ? (i > 0 ? "/><b" : "<b") : "") << " a" << (i % 50) << "=\"\"";
    return s + "/></A>";
}

juce::String withAttributes (int count)
{
    // All attributes sit on the root, named a0, a1, … with their index as the value:
    // withAttributes (2) is <A a0="0" a1="1"/>.
    juce::String s ("<A");
    for (int i = 0; i < count; ++i)
        s << " a" << i << "=\"" << i << "\"";
    return s + "/>";
}

// A document of exactly `bytes` bytes: a root whose text pads it out.
juce::String ofSize (int bytes)
{
    // "<A>" and "</A>" take 7 bytes and the padding is ASCII, so ofSize (1048576) is exactly
    // 1,048,576 bytes.
    return "<A>" + juce::String::repeatedString ("x", bytes - 7) + "</A>";
}
} // namespace

// What would make the framework's recursive parser, or whatever walks the
// tree afterwards, run out of stack or time: document types and entity
// declarations (entities that expand themselves), deep nesting, huge
// documents, elements with very many attributes, and references the
// framework would turn into text it cannot hold.
TEST (XmlCheck, RefusesWhatTheFrameworksParserCannotSurvive)
{
    struct Case
    {
        const char* what;
        // A juce::String, because most rows are built by the helpers above.
        juce::String text;
        bool ok;
    };
    // A self-closed element counts as a nesting level; character references 1 and 0x10FFFF pass
    // while 0, a surrogate and anything beyond are refused; processing instructions pass only
    // outside the root.
    const Case cases[] = {
        { "recursive entity", "<!DOCTYPE QUENmire [ <!ENTITY a \"xx&a;\"> ]><QUENmire presetName=\"&a;\"/>", false },
        { "document type alone", "<!DOCTYPE A><A/>", false },
        { "external document type", "<!DOCTYPE A SYSTEM \"/etc/passwd\"><A>&x;</A>", false },
        { "entity declaration inside the root", "<A><!ENTITY a \"x\"></A>", false },
        { "undeclared entity", "<A b=\"&a;\"/>", false },
        { "entity in text", "<A>&a;</A>", false },
        { "bare ampersand", "<A b=\"x & y\"/>", false },
        { "reference without semicolon", "<A b=\"&amp\"/>", false },
        { "upper-case entity", "<A b=\"&AMP;\"/>", false },
        { "the five entities", "<A b=\"&amp;&lt;&gt;&quot;&apos;\">&amp;&lt;</A>", true },
        { "character references", "<A b=\"&#9;&#10;&#x41;&#1;&#x10FFFF;\">&#233;</A>", true },
        { "reference to character 0", "<A b=\"&#0;\"/>", false },
        { "reference to a surrogate", "<A b=\"&#xD800;\"/>", false },
        { "reference beyond Unicode", "<A b=\"&#x110000;\"/>", false },
        { "reference with a huge number", "<A b=\"&#99999999999999999999;\"/>", false },
        { "empty character reference", "<A b=\"&#;\"/>", false },
        { "processing instructions before and after the root", "<?xml version=\"1.0\"?><?pi x?><A/><?pi y?>", true },
        { "processing instruction inside the root", "<A><?pi x?></A>", false },
        { "processing instruction before text inside the root", "<A><?pi?>x</A>", false },
        { "32 levels", nested (32), true },
        { "33 levels", nested (33), false },
        { "33 levels, the last self-closed",
          juce::String::repeatedString ("<e>", 32) + "<f/>" + juce::String::repeatedString ("</e>", 32), false },
        { "100,000 levels", nested (100000), false },
        { "64 attributes", withAttributes (64), true },
        { "65 attributes", withAttributes (65), false },
        { "40,000 attributes", withAttributes (40000), false },
        { "4,096 elements", withElements (4096), true },
        { "4,097 elements", withElements (4097), false },
        { "1,024 attributes in all", withAttributesInAll (1024), true },
        { "1,025 attributes in all", withAttributesInAll (1025), false },
        { "1 MiB", ofSize (1024 * 1024), true },
        { "1 MiB and a byte", ofSize (1024 * 1024 + 1), false },
    };
    // The text is already a juce::String, so it is passed without conversion.
    for (const auto& c : cases)
        EXPECT_EQ (ostra::isWellFormedXml (c.text), c.ok) << c.what;
}
