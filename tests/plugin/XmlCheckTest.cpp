#include "Session/XmlCheck.h"

#include <gtest/gtest.h>

TEST (XmlCheck, AcceptsCompleteDocumentsOnly)
{
    struct Case { const char* text; bool ok; };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A b=\"1\"><C d='x &gt; y'/></A>", true },
        { "\xEF\xBB\xBF<A/>", true },
        { "<!-- note --><!DOCTYPE A [ <!ENTITY e \"x\"> ]>\r\n<A>\n  text <![CDATA[<raw>]]> <B></B>\n</A>\n<!-- end -->", true },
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
    for (const auto& c : cases)
        EXPECT_EQ (ostra::isWellFormedXml (juce::String::fromUTF8 (c.text)), c.ok) << c.text;
}

// Everything the framework writes passes.
TEST (XmlCheck, AcceptsTheFrameworksOwnOutput)
{
    juce::XmlElement root ("QUENmire");
    root.setAttribute ("presetName", "a<b>&\"c\" '\t\n\x01");
    auto* child = root.createNewChildElement ("PARAM");
    child->setAttribute ("value", 1.5);
    root.addTextElement ("x < y & z");
    EXPECT_TRUE (ostra::isWellFormedXml (root.toString()));
    EXPECT_TRUE (ostra::isWellFormedXml (root.toString (juce::XmlElement::TextFormat().singleLine())));
}
