/*
 * Runs the guard's checks against hand-made texts and checks each expected answer. The nesting
 * count must follow the framework's XML reader. Where the reader accepts a text within the bound,
 * the tree it builds is measured with xmlTreeDepth and must not nest deeper than the count.
 * Further tests show that only nesting limits what is safe to parse, that UTF-8 is checked
 * strictly up to the end or the first zero byte, and that a property repeated on any one element
 * is found anywhere in a ValueTree.
 */
#include "StateTextGuard.h"
#include "support/XmlTreeDepth.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // The declaration ends in a space and is put before many texts, so the walk must pass over it
    // without counting it: on its own it gives 0.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    // Every expected depth past the bound is limit + 1, because nestingDepth is given this limit
    // and stops counting once it is passed.
    constexpr int limit = StateTextGuard::maxNestingDepth;

    // Returns an empty string when times is zero or less.
    std::string repeated (const std::string& part, int times)
    {
        std::string text;

        for (int i = 0; i < times; ++i)
            text += part;

        return text;
    }

    // n elements, each inside the one before.
    std::string nested (int n)
    {
        // nested (3) gives "<a><a><a/></a></a>", depth 3. nested (1) is just "<a/>", since both
        // repeats are empty.
        return declaration + repeated ("<a>", n - 1) + "<a/>" + repeated ("</a>", n - 1);
    }

    int depthOf (const std::string& text)
    {
        // The limit is passed as the stopping point, so even nested (100000) reports only limit +
        // 1.
        return StateTextGuard::nestingDepth (text.data(), (int) text.size(), limit);
    }
}

//==============================================================================
// The count follows the reader, not the look of the text: markup inside attribute values,
// comments, sections and references is text to the reader and nests nothing, while
// anything the reader does take as a tag counts, however it is spelt.
TEST (StateTextGuard, CountsTheNestingTheReaderGoesInto)
{
    // Cases to note: "</>" closes b, so c sits under a and the depth is 2. The last three texts
    // are shallow, but they expect limit + 1: a document type, a reference holding markup, and an
    // instruction followed by text are counted as beyond the bound rather than followed.
    const struct { const char* what; std::string text; int depth; } cases[] = {
        { "the plug-in's own state",            declaration + "<PARAMETERS><PARAM id=\"gain\" value=\"0.0\"/>"
                                                "<PARAM id=\"topValue\" value=\"15.0\"/></PARAMETERS>", 2 },
        { "an empty root",                      declaration + "<PARAMETERS/>", 1 },
        { "a root with an end tag",             declaration + "<PARAMETERS></PARAMETERS>", 1 },
        { "nothing but a declaration",          declaration, 0 },
        { "siblings side by side",              "<r>" + repeated ("<a><b/></a>", 2000) + "</r>", 3 },
        { "three levels",                       nested (3), 3 },
        { "the bound",                          nested (limit), limit },
        { "one beyond the bound",               nested (limit + 1), limit + 1 },
        { "far beyond: the count stops",        nested (100000), limit + 1 },
        { "end tags inside attribute values",   "<a x=\"</a></a>\"><b y='</b>'><c/></b></a>", 3 },
        { "'/>' inside attribute values",       "<a x=\"/>\"><b y='/>'><c/></b></a>", 3 },
        { "an end tag in a comment",            "<a><!-- </a> --><b><c/></b></a>", 3 },
        { "an end tag in a section",            "<a><![CDATA[</a></a>]]><b><c/></b></a>", 3 },
        { "an end tag in a reference's name",   "<a>&x</a>;<b><c/></b></a>", 3 },
        { "an end tag in a decimal reference",  "<a>&#1</a>;<b><c/></b></a>", 3 },
        { "a reference running past the quote", "<a x=\"&y\" z=\"</a>;\"><b><c/></b></a>", 3 },
        { "a reference hiding a quote",         "<r><a x=\"&y\" z='>;\"><b><c/></b></a></r>", 4 },
        { "a comment inside a start tag",       "<a <!-- /> -->><b><c/></b></a>", 3 },
        { "white space before tag names",       "< a>< b>< c/></b></a>", 3 },
        { "an end tag without a name",          "<a><b></><c/></a>", 2 },
        { "a tag without a name ends its parent", "<a><b><=/><c/></a>", 2 },
        { "text cut off inside a start tag",    "<a><b><c", 3 },
        { "an unterminated comment",            "<a><b><!-- <c><c><c>", 3 },
        { "a document type",                    "<!DOCTYPE a [<!ENTITY e \"<a><a>\">]><a>&e;</a>", limit + 1 },
        { "a reference that holds markup",      "<a>&<b><b><b>;</a>", limit + 1 },
        { "an instruction and then text",       "<a><?p?>text</a>", limit + 1 },
    };

    for (const auto& c : cases)
    {
        // The case's label is streamed into the message so a failure names the case.
        EXPECT_EQ (depthOf (c.text), c.depth) << c.what;

        // Whatever the reader builds from the text never nests deeper than counted. The
        // walk stops early beyond the bound, so only texts within it are parsed here.
        if (c.depth <= limit)
        {
            // Texts the reader rejects, such as those cut off, build no tree and leave nothing to
            // compare.
            if (const auto xml = juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size())))
            {
                // Only "no deeper" is required, because the count may exceed what the reader
                // builds, as with text cut off inside a start tag.
                EXPECT_LE (xmlTreeDepth (*xml), c.depth) << c.what;
            }
        }
    }
}

TEST (StateTextGuard, BoundsNestingButNotTheNumberOfElements)
{
    // 50000 siblings under one root nest only 2 deep. This shows that the number of elements plays
    // no part in the verdict.
    const auto flat = declaration + "<PARAMETERS>" + repeated ("<OTHER a=\"1\"/>", 50000) + "</PARAMETERS>";

    // Cutting the flat text in half leaves an unclosed root, yet it is still reported safe,
    // because only its depth is judged.
    const struct { const char* what; std::string text; bool safe; } cases[] = {
        { "nesting at the bound",         nested (limit),     true },
        { "nesting beyond it",            nested (limit + 1), false },
        { "fifty thousand siblings",      flat,               true },
        { "the same, cut short",          flat.substr (0, flat.size() / 2), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StateTextGuard::isSafeToParse (c.text.data(), (int) c.text.size()), c.safe) << c.what;
}

TEST (StateTextGuard, TakesOnlyStrictUtf8UpToTheEndOrAZeroByte)
{
    // The zero byte ends the check, so the 0xff after "ok" is never examined and the text counts
    // as strict.
    const struct { const char* what; std::string bytes; bool strict; } cases[] = {
        { "ASCII",                                 "<a x=\"1\"/>", true },
        { "two, three and four bytes",             "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9 \xf4\x8f\xbf\xbf", true },
        { "overlong two bytes",                    "\xc1\xab", false },
        { "overlong three bytes",                  "\xe0\x9f\xbf", false },
        { "overlong four bytes",                   "\xf0\x8f\xbf\xbf", false },
        { "a surrogate",                           "\xed\xa0\x80", false },
        { "beyond U+10FFFF",                       "\xf4\x90\x80\x80", false },
        { "a lead byte that never starts a character", "\xf5\x80\x80\x80", false },
        { "a continuation byte alone",             "a\x80", false },
        { "a sequence cut short by the end",       "a\xe2\x82", false },
        { "a sequence broken by ASCII",            "\xe2\x82" "a", false },
        { "a Latin-1 byte",                        "caf\xe9", false },
        { "a bad byte after a zero byte",          std::string ("ok\0\xff", 4), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StateTextGuard::isStrictUtf8 (c.bytes.data(), (int) c.bytes.size()), c.strict) << c.what;
}

TEST (StateTextGuard, FindsAPropertyRepeatedAnywhereInTheTree)
{
    // The parse result is dereferenced without a check, so every text given to read must be
    // well-formed enough to parse.
    const auto read = [] (const char* text) { return juce::ValueTree::fromXml (*juce::parseXML (text)); };

    // The same name on different elements is not a repeat: a and b each appear once per element.
    EXPECT_FALSE (StateTextGuard::repeatsAProperty (read ("<P a=\"1\" b=\"1\"><Q a=\"2\"><R b=\"2\"/></Q></P>")));
    EXPECT_TRUE (StateTextGuard::repeatsAProperty (read ("<P a=\"1\" a=\"2\"/>")));
    // A repeat two levels down, on R, is still found.
    EXPECT_TRUE (StateTextGuard::repeatsAProperty (read ("<P><Q/><Q><R b=\"1\" c=\"1\" b=\"1\"/></Q></P>")));
}
