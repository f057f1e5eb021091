#include "Session/XmlCheck.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostra
{
namespace
{
bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameChar (char c)
{
    return ! isSpace (c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != 0;
}

class Scanner
{
public:
    explicit Scanner (std::string_view textToScan) : s (textToScan) {}

    bool run()
    {
        if (s.substr (0, 3) == "\xEF\xBB\xBF")
            i = 3;

        while (i < s.size())
        {
            if (s[i] != '<')
            {
                // Character data belongs inside the root element only.
                if (stack.empty() && ! isSpace (s[i]))
                    return false;
                ++i;
                continue;
            }
            if (! markup())
                return false;
        }
        return rootClosed && stack.empty();
    }

private:
    bool startsWith (std::string_view prefix) const { return s.substr (i, prefix.size()) == prefix; }

    bool skipPast (std::string_view terminator)
    {
        const auto end = s.find (terminator, i);
        if (end == std::string_view::npos)
            return false;
        i = end + terminator.size();
        return true;
    }

    void skipSpace()
    {
        while (i < s.size() && isSpace (s[i]))
            ++i;
    }

    std::string_view name()
    {
        const auto start = i;
        while (i < s.size() && isNameChar (s[i]))
            ++i;
        return s.substr (start, i - start);
    }

    bool markup()
    {
        if (startsWith ("<?"))
            return skipPast ("?>");
        if (startsWith ("<!--"))
            return skipPast ("-->");
        if (startsWith ("<![CDATA["))
            return ! stack.empty() && skipPast ("]]>");
        if (startsWith ("<!"))
            return ! rootSeen && doctype();
        if (startsWith ("</"))
            return endTag();
        return startTag();
    }

    bool doctype()
    {
        int brackets = 0;
        for (i += 2; i < s.size(); ++i)
        {
            const auto c = s[i];
            if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (c == '>' && brackets <= 0)
            {
                ++i;
                return true;
            }
        }
        return false;
    }

    bool endTag()
    {
        i += 2;
        const auto tag = name();
        skipSpace();
        if (i >= s.size() || s[i] != '>' || stack.empty() || stack.back() != tag)
            return false;
        ++i;
        stack.pop_back();
        rootClosed = stack.empty();
        return true;
    }

    bool startTag()
    {
        if (rootClosed)
            return false;   // a second root element

        ++i;
        const auto tag = name();
        if (tag.empty())
            return false;

        attributes.clear();
        for (;;)
        {
            const auto before = i;
            skipSpace();
            if (i >= s.size())
                return false;
            if (startsWith ("/>"))
            {
                i += 2;
                rootSeen = true;
                rootClosed = stack.empty();
                return true;
            }
            if (s[i] == '>')
            {
                ++i;
                rootSeen = true;
                stack.push_back (tag);
                return true;
            }
            if (i == before || ! attribute())
                return false;   // attributes must be separated by white space
        }
    }

    bool attribute()
    {
        const auto attributeName = name();
        if (attributeName.empty())
            return false;
        for (auto seen : attributes)
            if (seen == attributeName)
                return false;   // an attribute may appear only once per element
        attributes.push_back (attributeName);
        skipSpace();
        if (i >= s.size() || s[i] != '=')
            return false;
        ++i;
        skipSpace();
        if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
            return false;
        const auto quote = s[i++];
        const auto end = s.find (quote, i);
        if (end == std::string_view::npos || s.substr (i, end - i).find ('<') != std::string_view::npos)
            return false;
        i = end + 1;
        return true;
    }

    std::string_view s;
    std::size_t i = 0;
    std::vector<std::string_view> stack;
    std::vector<std::string_view> attributes;
    bool rootSeen = false, rootClosed = false;
};
} // namespace

bool isWellFormedXml (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    return juce::CharPointer_UTF8::isValidString (utf8.data(), (int) utf8.size()) && Scanner (utf8).run();
}
} // namespace ostra
