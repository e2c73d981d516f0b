#include "StateTextGuard.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    bool startsWithIgnoringCase (const char* text, int size, const char* prefix) noexcept
    {
        for (int i = 0; prefix[i] != 0; ++i)
            if (i >= size || juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) text[i])
                                 != juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) prefix[i]))
                return false;

        return true;
    }
}

/*  Walks a text the way juce::XmlDocument reads it (juce_XmlDocument.cpp, framework
    7.0.5), step for step and with the same character tests, but keeps a count of the
    elements it is inside where the reader recurses. Wherever the walk stops early
    (the end of the text, an unterminated comment, quote or section), the reader gives
    up too, after opening at most one more element, which the count adds.
*/
class StateTextGuard::ReaderWalk
{
public:
    ReaderWalk (juce::String::CharPointerType start, int limitToUse) noexcept
        : input (start), limit (limitToUse) {}

    int deepest()
    {
        // parseDocumentElement: the header, a document type, then one element.
        if (input.isEmpty())
            return 0;

        skipNextWhiteSpace();

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return 0; // "malformed header": nothing is read

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        // Entities declared in a document type can expand to markup, which is parsed
        // where the reference stands; nothing here follows them.
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return tooDeep();

        switch (readStartTag())
        {
            case Tag::none:     return 0;
            case Tag::empty:    return 1;
            case Tag::stop:     return 2;
            case Tag::endless:  return tooDeep();
            case Tag::open:     break;
        }

        int depth = 1;
        int deepestSoFar = 1;

        while (depth > 0)
        {
            if (deepestSoFar > limit)
                return deepestSoFar;

            switch (readChildStep())
            {
                case Step::next:        break;
                case Step::emptyChild:  deepestSoFar = juce::jmax (deepestSoFar, depth + 1); break;
                case Step::openChild:   deepestSoFar = juce::jmax (deepestSoFar, ++depth); break;
                case Step::levelEnds:   --depth; break;
                case Step::stop:        return juce::jmax (deepestSoFar, depth + 1);
                case Step::endless:     return tooDeep();
            }
        }

        return deepestSoFar;
    }

private:
    // What readNextElement did: no element, an element without children (empty, or
    // cut short by an error), or one whose children follow. stop: out of data.
    // endless: markup the walk cannot follow, or a place where the reader never moves on.
    enum class Tag { none, empty, open, stop, endless };

    // One turn of readChildElements' loop.
    enum class Step { next, emptyChild, openChild, levelEnds, stop, endless };

    int tooDeep() const noexcept { return limit + 1; }

    static bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        return ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
                   ? ((legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0)
                   : (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.');
    }

    static juce::String::CharPointerType findEndOfToken (juce::String::CharPointerType p) noexcept
    {
        while (isIdentifierChar (*p))
            ++p;

        return p;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    // Moves past the next occurrence of the terminator; false, without moving, when the
    // text holds none.
    bool skipPast (const char* terminator) noexcept
    {
        const auto at = input.indexOf (juce::CharPointer_ASCII (terminator));

        if (at < 0)
            return false;

        input += at + (int) std::strlen (terminator);
        return true;
    }

    void skipNextWhiteSpace() noexcept
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                const auto comment = input[1] == '!' && input[2] == '-' && input[3] == '-';

                if (comment || input[1] == '?')
                {
                    input += comment ? 4 : 2;

                    if (! skipPast (comment ? "-->" : "?>"))
                    {
                        outOfData = true;
                        break;
                    }

                    continue;
                }
            }

            break;
        }
    }

    // readEntity, as far as it moves through the text. Returns false for a reference
    // whose name starts with '<': in text the reader parses that name as markup, which
    // the walk does not follow (in an attribute value it is only text, but refused all
    // the same).
    bool readEntity() noexcept
    {
        ++input;

        if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("amp;"), 4) == 0)        input += 4;
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("quot;"), 5) == 0)  input += 5;
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("apos;"), 5) == 0)  input += 5;
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("lt;"), 3) == 0)    input += 3;
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("gt;"), 3) == 0)    input += 3;
        else if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;

                    ++input;
                }

                // The reader steps over whatever ended the digits, even the end of
                // the text; the walk stops there instead.
                if (input.isEmpty())
                {
                    outOfData = true;
                    return true;
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;

                for (;;)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return true;

                    if (firstChar == ';' || ++numChars > 12)
                        break;

                    ++input;
                }

                ++input;
            }
        }
        else
        {
            const auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');

            if (closingSemiColon < 0)
            {
                outOfData = true;
            }
            else
            {
                // Without a document type, an unknown reference stands for its own
                // name, and a name that starts with '<' is parsed as elements.
                if (*input == '<' && closingSemiColon > 1)
                    return false;

                input += closingSemiColon + 1;
            }
        }

        return true;
    }

    // readQuotedString, as far as it moves through the text.
    bool readQuotedString() noexcept
    {
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                if (! readEntity())
                    return false;
            }
            else
            {
                for (;;)
                {
                    const auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return true;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }

        return true;
    }

    // readNextElement up to where it reads the children.
    Tag readStartTag() noexcept
    {
        skipNextWhiteSpace();

        if (outOfData)
            return Tag::none;

        if (*input != '<')
            return Tag::none;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipNextWhiteSpace();

            if (outOfData)
                return Tag::stop;

            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return Tag::none;
        }

        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();

            if (outOfData)
                return Tag::stop;

            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Tag::empty;
            }

            if (c == '>')
            {
                ++input;
                return Tag::open;
            }

            if (! isIdentifierChar (c))
                return Tag::empty;

            input = findEndOfToken (input);
            skipNextWhiteSpace();

            if (outOfData)
                return Tag::stop;

            if (readNextChar() != '=')
                return outOfData ? Tag::stop : Tag::empty;

            skipNextWhiteSpace();

            if (outOfData)
                return Tag::stop;

            if (*input != '"' && *input != '\'')
                return Tag::empty;

            if (! readQuotedString())
                return Tag::endless;

            if (outOfData)
                return Tag::stop;
        }
    }

    Step readChildStep() noexcept
    {
        const auto preWhitespaceInput = input;
        skipNextWhiteSpace();

        if (outOfData)
            return Step::stop;

        if (*input == '<')
        {
            if (input[1] == '/')
            {
                const auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                if (closeTag >= 0)
                    input += closeTag + 1;

                return Step::levelEnds;
            }

            if (input[1] == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                input += 9;

                for (;;)
                {
                    if (*input == 0)
                        return Step::stop;

                    if (*input == ']' && input[1] == ']' && input[2] == '>')
                    {
                        input += 3;
                        return Step::next;
                    }

                    ++input;
                }
            }

            switch (readStartTag())
            {
                case Tag::none:     return Step::levelEnds;
                case Tag::empty:    return Step::emptyChild;
                case Tag::open:     return Step::openChild;
                case Tag::stop:     return Step::stop;
                case Tag::endless:  return Step::endless;
            }
        }

        // A run of text, read from before the white space.
        input = preWhitespaceInput;

        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;

                    if (! skipPast ("-->"))
                        return Step::stop;

                    continue;
                }

                break;
            }

            if (c == 0)
                return Step::stop;

            if (c == '&')
            {
                if (! readEntity())
                    return Step::endless;

                if (outOfData)
                    return Step::stop;
            }
            else
            {
                while (*input != '<' && *input != '&' && *input != 0)
                    ++input;
            }
        }

        // A processing instruction followed by text: the reader skips the instruction,
        // finds text, goes back before the instruction and reads no text, for ever.
        if (input == preWhitespaceInput)
            return Step::endless;

        return Step::next;
    }

    juce::String::CharPointerType input;
    const int limit;
    bool outOfData = false;
};

//==============================================================================
bool StateTextGuard::isStrictUtf8 (const char* text, int size) noexcept
{
    // The framework's own check lets overlong forms through, and its string code then
    // miscounts their length, so texts read from such a block lose characters when they
    // are written again.
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (int i = 0; i < size && bytes[i] != 0;)
    {
        const auto lead = bytes[i];
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf; // range of the first continuation byte

        if (lead < 0x80)                      extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf) extra = 1;
        else if (lead == 0xe0)                 { extra = 2; low = 0xa0; }
        else if (lead >= 0xe1 && lead <= 0xef) { extra = 2; high = lead == 0xed ? 0x9f : 0xbf; }
        else if (lead == 0xf0)                 { extra = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3) extra = 3;
        else if (lead == 0xf4)                 { extra = 3; high = 0x8f; }
        else                                   return false;

        if (i + extra >= size)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto byte = bytes[i + k];

            if (k == 1 ? (byte < low || byte > high) : (byte & 0xc0) != 0x80)
                return false;
        }

        i += extra + 1;
    }

    return true;
}

/*  What the framework's reader does with a damaged or hostile text:
    - a multi-byte UTF-8 sequence cut short at the end of the text makes it step past the
      end and read on through memory (and see isStrictUtf8);
    - every nested element costs it a level of recursion, so deep nesting overflows the
      stack;
    - a document type declaration makes it expand entities, which can loop forever;
    - a processing instruction followed by text inside an element makes it loop forever
      without moving on;
    - a hexadecimal character reference without its ';' at the end of the text makes it
      step past the end; an undefined entity that starts with '<' is parsed again as
      markup on its own, where its end is such an end.
    Blocks that we write are valid UTF-8, nest two levels deep, never declare a document
    type, hold no processing instruction but the XML declaration that opens them, and
    write '&' only as the start of an escape that ends in ';'. How many elements a block
    holds side by side is not limited: the reader and the tree take siblings in a loop.
*/
bool StateTextGuard::isSafeToParse (const char* text, int size)
{
    if (! isStrictUtf8 (text, size))
        return false;

    int tags = 0;
    bool referenceOpen = false;

    for (int i = 0; i < size && text[i] != 0; ++i)
    {
        if (text[i] == '&')
        {
            if (i + 1 < size && text[i + 1] == '<')
                return false;

            referenceOpen = true;
        }
        else if (text[i] == ';')
        {
            referenceOpen = false;
        }

        if (text[i] != '<')
            continue;

        ++tags;

        if (startsWithIgnoringCase (text + i, size - i, "<!DOCTYPE"))
            return false;

        if (tags > 1 && i + 1 < size && text[i + 1] == '?')
            return false;
    }

    if (referenceOpen)
        return false;

    return nestingDepth (text, size, maxNestingDepth) <= maxNestingDepth;
}

int StateTextGuard::nestingDepth (const char* text, int size, int limit)
{
    // The same characters that the reader gets: the text up to its size or first zero byte.
    const auto copy = juce::String::fromUTF8 (text, size);
    return ReaderWalk (copy.getCharPointer(), limit).deepest();
}

/*  XML allows each attribute once per element. The framework's reader keeps every copy of
    a repeated one: a parameter would take its value from the first copy while a later save
    writes the last, so the saved state would no longer be the one the plug-in runs with.
    Nesting is bounded by isSafeToParse.
*/
bool StateTextGuard::repeatsAProperty (const juce::ValueTree& tree)
{
    std::vector<const void*> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).getCharPointer().getAddress()); // pooled: one address per name

    std::sort (names.begin(), names.end());

    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    for (const auto& child : tree)
        if (repeatsAProperty (child))
            return true;

    return false;
}
