/*
 * Checks a UTF-8 byte range for one well-formed XML document before the framework's parser sees
 * it. The public entry first rejects null, oversized or invalid UTF-8 input. A Scanner then walks
 * the bytes once with a single index, alternating between characterData for text and markup for
 * tags, comments, CDATA and processing instructions. Open element names are kept as views into the
 * input on a fixed-size stack, so end tags are matched by name without allocating. Element,
 * attribute and depth counts are checked against xmlLimits as they grow. Text and attribute values
 * go through isCleanText, which accepts "&" only where referenceLength recognises a reference.
 */
#include "Session/XmlCheck.h"

#include <array>
#include <cstring>
#include <string_view>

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
    // A name ends at white space, a markup delimiter, a quote, "&", ";" or a zero byte; every
    // other byte counts, including the bytes of multi-byte UTF-8 characters.
    return ! isSpace (c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '&'
        && c != ';' && c != 0;
}

int digitValue (char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", or a character reference
// "&#123;" / "&#x7B;" to a code point the framework's strings can hold:
// neither 0 (which would cut the text short) nor a surrogate nor beyond
// U+10FFFF. Returns the reference's length, or 0 when it is none of these.
std::size_t referenceLength (std::string_view s)
{
    for (std::string_view name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (s.substr (0, name.size()) == name)
            return name.size();

    if (s.substr (0, 2) != "&#")
        return 0;

    // Only a lowercase 'x' selects hexadecimal; "&#X41;" is read as decimal and fails at the 'X'.
    const int base = s.size() > 2 && s[2] == 'x' ? 16 : 10;
    std::size_t i = base == 16 ? 3 : 2;
    const auto firstDigit = i;
    long codePoint = 0;
    for (; i < s.size() && digitValue (s[i], base) >= 0; ++i)
    {
        codePoint = codePoint * base + digitValue (s[i], base);
        // Checked after every digit, so a long run of digits cannot overflow codePoint.
        if (codePoint > 0x10FFFF)
            return 0;
    }
    // At least one digit and a closing ';' are required, so "&#;" and "&#65" are refused. For
    // "&#x7B;" the loop stops at index 5 on ';', and the length returned is 6.
    if (i == firstDigit || i >= s.size() || s[i] != ';')
        return 0;
    if (codePoint == 0 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return i + 1;
}

// Every "&" in `text` starts an accepted reference; no "<" appears.
bool isCleanText (std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '<')
            return false;
        if (text[i] == '&')
        {
            const auto length = referenceLength (text.substr (i));
            if (length == 0)
                return false;
            // One less because the loop's own ++i adds the last step; for "&lt;x" the scan lands
            // on the 'x'.
            i += length - 1;
        }
    }
    return true;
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
                if (! characterData())
                    return false;
                continue;
            }
            if (! markup())
                return false;
        }
        // Input ending with elements still open, or never having had a root, fails; "<a>" leaves
        // depth at 1, and empty input never sets rootClosed.
        return rootClosed && depth == 0;
    }

private:
    bool startsWith (std::string_view prefix) const { return s.substr (i, prefix.size()) == prefix; }

    bool skipPast (std::string_view terminator)
    {
        // An unterminated comment, instruction or CDATA section makes the whole document fail.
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

    // Text up to the next markup: inside the root element only, and with
    // its references intact. Outside the root only white space may appear.
    bool characterData()
    {
        // find gives npos when no '<' follows; min turns that into the end of input.
        const auto end = std::min (s.find ('<', i), s.size());
        const auto text = s.substr (i, end - i);
        i = end;
        if (depth == 0)
        {
            for (auto c : text)
                if (! isSpace (c))
                    return false;
            return true;
        }
        return isCleanText (text);
    }

    bool markup()
    {
        if (startsWith ("<?"))
            return depth == 0 && skipPast ("?>"); // only before or after the root
        if (startsWith ("<!--"))
            return skipPast ("-->");
        if (startsWith ("<![CDATA["))
            return depth > 0 && skipPast ("]]>");
        if (startsWith ("<!"))
            return false; // a document type or entity declaration
        if (startsWith ("</"))
            return endTag();
        return startTag();
    }

    bool endTag()
    {
        i += 2;
        const auto tag = name();
        skipSpace();
        // The top of the stack is the innermost open name, so "<a><b></a>" fails. White space is
        // allowed before '>' but not after "</", where it leaves the name empty. depth is tested
        // before the stack is indexed.
        if (i >= s.size() || s[i] != '>' || depth == 0 || stack[(std::size_t) depth - 1] != tag)
            return false;
        ++i;
        --depth;
        // Once the root closes, startTag refuses any further element.
        rootClosed = depth == 0;
        return true;
    }

    bool startTag()
    {
        if (rootClosed)
            return false; // a second root element

        ++i;
        const auto tag = name();
        // numElements counts every start tag in the document, self-closing ones included.
        if (tag.empty() || ++numElements > xmlLimits::maxElements)
            return false;

        numAttributes = 0;
        for (;;)
        {
            // If skipSpace moved nothing, an attribute would directly follow the name or the
            // previous value.
            const auto before = i;
            skipSpace();
            if (i >= s.size())
                return false;
            if (startsWith ("/>"))
            {
                i += 2;
                rootClosed = depth == 0;
                // A self-closing element is never pushed; at depth 0 it is the whole root, so
                // "<a/>" is a complete document.
                return depth < xmlLimits::maxDepth;
            }
            if (s[i] == '>')
            {
                ++i;
                if (depth >= xmlLimits::maxDepth)
                    return false;
                // depth stays below maxDepth, so this index is within the stack; the views point
                // into the caller's buffer for the whole run.
                stack[(std::size_t) depth++] = tag;
                return true;
            }
            if (i == before || ! attribute())
                return false; // attributes must be separated by white space
        }
    }

    bool attribute()
    {
        const auto attributeName = name();
        // The per-element limit is checked before storing, so the attributes array is never
        // indexed past its end.
        if (attributeName.empty() || numAttributes >= xmlLimits::maxAttributesPerElement
            || ++totalAttributes > xmlLimits::maxAttributes)
            return false;
        for (int k = 0; k < numAttributes; ++k)
            if (attributes[(std::size_t) k] == attributeName)
                return false; // an attribute may appear only once per element
        attributes[(std::size_t) numAttributes++] = attributeName;
        skipSpace();
        if (i >= s.size() || s[i] != '=')
            return false;
        ++i;
        skipSpace();
        if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
            return false;
        const auto quote = s[i++];
        // The value ends at the next quote of the same kind, so 'say "hi"' is one value.
        const auto end = s.find (quote, i);
        if (end == std::string_view::npos || ! isCleanText (s.substr (i, end - i)))
            return false;
        i = end + 1;
        return true;
    }

    std::string_view s;
    std::size_t i = 0;
    std::array<std::string_view, xmlLimits::maxDepth> stack;
    int depth = 0;
    std::array<std::string_view, xmlLimits::maxAttributesPerElement> attributes;
    int numAttributes = 0;
    int numElements = 0, totalAttributes = 0;
    bool rootClosed = false;
};
} // namespace

bool isWellFormedXml (const char* utf8, std::size_t numBytes)
{
    // The size is limited before the cast, so at most 1 MiB is passed as int.
    if (utf8 == nullptr || numBytes > xmlLimits::maxBytes
        || ! juce::CharPointer_UTF8::isValidString (utf8, (int) numBytes))
        return false;
    return Scanner (std::string_view (utf8, numBytes)).run();
}

bool isWellFormedXml (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    // strlen stops at the first zero byte, so only the text before it is checked.
    return isWellFormedXml (utf8, std::strlen (utf8));
}
} // namespace ostra
