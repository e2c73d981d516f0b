/*
 * Tests the plug-in's state blocks by building them byte by byte: a magic word, a length field,
 * the XML text and a closing zero byte. makeBlock writes that layout, and save, restore, value and
 * setValue drive a PluginAudioProcessor the way a host would. The tests check the exact bytes of a
 * default save and that a restore and save round trip gives back the same bytes. They check that
 * malformed blocks leave both values and saved bytes untouched, how the length field, the end of
 * the data and a zero byte bound the text, and how stored values are clamped and snapped. Unknown
 * content must survive the next save.
 */
#include "PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace
{
    // Written with writeInt, which stores it little-endian, so a saved block begins 0x56 0x43 0x32
    // 0x21; the same number written in the other byte order is one of the rejected cases.
    constexpr juce::uint32 blockMagic = 0x21324356;
    // The declaration exactly as the processor saves it, trailing space included; the expected
    // texts are compared byte for byte, so it must match.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    // Wraps children in a root element, PARAMETERS unless another root is given to test rejection
    // or case handling.
    std::string document (const std::string& children, const std::string& root = "PARAMETERS")
    {
        return declaration + "<" + root + ">" + children + "</" + root + ">";
    }

    std::string param (const std::string& id, const std::string& value)
    {
        return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
    }

    // The length field is taken as given, not computed, so it can disagree with the text; the
    // block is always nine bytes longer than the text.
    juce::MemoryBlock makeBlock (const std::string& text, juce::uint32 lengthField, juce::uint32 magic = blockMagic)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) lengthField);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // The usual case: a length field that matches the text exactly.
    juce::MemoryBlock makeBlock (const std::string& text)
    {
        return makeBlock (text, (juce::uint32) text.size());
    }

    juce::MemoryBlock save (PluginAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Drops the eight header bytes and the trailing zero; a block shorter than nine bytes gives an
    // empty string, so the size arithmetic cannot wrap.
    std::string savedText (PluginAudioProcessor& p)
    {
        const auto block = save (p);
        return block.getSize() < 9 ? std::string() : std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }

    void restore (PluginAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Reads the raw atomic value in plain units, the same value the processor reads, not the
    // normalised one.
    float value (PluginAudioProcessor& p, const char* id)
    {
        return p.parameterState.getRawParameterValue (id)->load();
    }

    // As a host does: through the parameter's normalised value.
    void setValue (PluginAudioProcessor& p, const char* id, float plain)
    {
        auto* parameter = p.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // The order of these six ids fixes the order in allValues, so two instances can be compared as
    // whole arrays.
    constexpr const char* ids[] = { "topValue", "midValue", "lowValue", "gain", "reverb", "backColor" };

    std::array<float, 6> allValues (PluginAudioProcessor& p)
    {
        std::array<float, 6> values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = value (p, ids[i]);

        return values;
    }
}

//==============================================================================
TEST (State, AFreshInstanceSavesItsDefaultsInTheFrameworkBlock)
{
    PluginAudioProcessor p;
    const auto block = save (p);

    // PARAM elements come out sorted by id, each default written with one decimal; the size is
    // asserted first, so a mistyped literal fails here rather than in the block comparison.
    const std::string expectedText = declaration + "<PARAMETERS>"
        "<PARAM id=\"backColor\" value=\"0.0\"/><PARAM id=\"gain\" value=\"0.0\"/>"
        "<PARAM id=\"lowValue\" value=\"10.0\"/><PARAM id=\"midValue\" value=\"50.0\"/>"
        "<PARAM id=\"reverb\" value=\"0.0\"/><PARAM id=\"topValue\" value=\"15.0\"/>"
        "</PARAMETERS>";
    ASSERT_EQ (expectedText.size(), 266u);

    // Magic, then the length 266 as 0x010A, stored as 0A 01 00 00; 8 header bytes plus 266 text
    // bytes plus one zero byte give 275, with the zero at index 274.
    const unsigned char header[] = { 0x56, 0x43, 0x32, 0x21, 0x0A, 0x01, 0x00, 0x00 };
    ASSERT_EQ (block.getSize(), 275u);
    EXPECT_EQ (std::memcmp (block.getData(), header, sizeof (header)), 0);
    EXPECT_EQ (std::string (static_cast<const char*> (block.getData()) + 8, 266), expectedText);
    EXPECT_EQ (block[274], 0);

    // A second instance restored from the block must save the very same bytes.
    PluginAudioProcessor other;
    restore (other, block);
    EXPECT_EQ (save (other), block);
}

TEST (State, SavedValuesComeBackInAFreshInstance)
{
    PluginAudioProcessor p;
    setValue (p, "topValue", 16.5f);
    setValue (p, "midValue", 25.0f);
    setValue (p, "lowValue", 12.34f);
    setValue (p, "gain", -6.5f);
    setValue (p, "reverb", 1.0f);
    setValue (p, "backColor", 5.0f);

    const auto block = save (p);
    // savedText saves again, so this also shows that a second save of unchanged state writes the
    // same values; 5 comes out as "5.0" and 16.5 as "16.5".
    const auto text = savedText (p);
    EXPECT_NE (text.find (param ("topValue", "16.5")), std::string::npos) << text;
    EXPECT_NE (text.find (param ("backColor", "5.0")), std::string::npos) << text;

    PluginAudioProcessor restored;
    restore (restored, block);

    EXPECT_EQ (allValues (restored), allValues (p));
    EXPECT_FLOAT_EQ (value (restored, "topValue"), 16.5f);
    EXPECT_EQ (save (restored), block);
}

// Looping twice shows that every save clears the flag, not only the first one.
TEST (State, SavingClearsAudioRunning)
{
    PluginAudioProcessor p;

    for (int i = 0; i < 2; ++i)
    {
        p.audioRunning.store (true);
        save (p);
        EXPECT_FALSE (p.audioRunning.load());
    }
}

//==============================================================================
TEST (State, RejectedBlocksChangeNothing)
{
    // Every case is built from this one-element document; the control at the end shows that it
    // does set topValue to 20 when left intact.
    const auto text = document (param ("topValue", "20"));
    const auto length = (juce::uint32) text.size();
    const auto valid = makeBlock (text);

    // Copies the first bytes only, so "eight bytes" is a header with no text.
    const auto prefix = [] (const juce::MemoryBlock& block, size_t size) { return juce::MemoryBlock (block.getData(), size); };

    // 100000 unclosed PARAM open tags, giving nesting that deep.
    std::string deep;

    for (int i = 0; i < 100000; ++i)
        deep += "<PARAM>";

    // Cutting 14 characters removes the closing root tag, which is 13 characters, plus the last
    // '>' of the PARAM, which leaves the text inside an element.
    const struct { const char* what; juce::MemoryBlock block; } cases[] = {
        { "no bytes",                  {} },
        { "eight bytes",               prefix (valid, 8) },
        { "magic written big-endian",  makeBlock (text, length, 0x56433221) },
        { "length 0",                  makeBlock (text, 0) },
        { "length with the top bit",   makeBlock (text, length | 0x80000000u) },
        { "length -1",                 makeBlock (text, 0xffffffffu) },
        { "text that is not XML",      makeBlock ("this is not XML") },
        { "XML cut inside an element", makeBlock (text.substr (0, text.size() - 14)) },
        { "another root tag",          makeBlock (document (param ("topValue", "20"), "STATE")) },
        { "state inside another root", makeBlock (declaration + "<STATE>" + text.substr (declaration.size()) + "</STATE>") },
        { "text that is not UTF-8",    makeBlock (declaration + "<PARAMETERS note=\"caf\xe9\">" + param ("topValue", "20") + "</PARAMETERS>") },
        { "overlong UTF-8",            makeBlock (declaration + "<PARAMETERS note=\"\xc1\xab\">" + param ("topValue", "20") + "</PARAMETERS>") },
        { "UTF-8 cut short at the end", makeBlock (declaration + "<PARAMETERS note=\"\xe2\x82") },
        { "processing instruction and text inside the root",
                                       makeBlock (document ("<?note?>text" + param ("topValue", "20"))) },
        { "an attribute given twice",  makeBlock (document ("<PARAM id=\"topValue\" value=\"20\" value=\"25\"/>")) },
        { "a value that reads as NaN", makeBlock (document (param ("topValue", "20") + param ("gain", "nan"))) },
        { "character reference cut off by the end",
                                       makeBlock (document (param ("topValue", "20")) + "&#x3") },
        { "undefined entity holding markup",
                                       makeBlock (document (param ("topValue", "20") + "&<PARAM/>;")) },
        { "very deep nesting",         makeBlock (document (deep)) },
        { "document type declaration", makeBlock (declaration + "<!DOCTYPE PARAMETERS [<!ENTITY v \"20\">]> "
                                                  "<PARAMETERS><PARAM id=\"topValue\" value=\"&v;\"/></PARAMETERS>") },
    };

    // Each case starts away from the default at 16.5 and compares both the value and the full
    // saved bytes, so a partly applied block or lost foreign content would also fail.
    for (const auto& c : cases)
    {
        PluginAudioProcessor p;
        setValue (p, "topValue", 16.5f);
        const auto before = save (p);

        p.setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_FLOAT_EQ (value (p, "topValue"), 16.5f) << c.what;
        EXPECT_EQ (save (p), before) << c.what;
    }

    // Restores the unaltered block to show that the rejections above come from the changes made in
    // each case.
    PluginAudioProcessor control;
    restore (control, valid);
    EXPECT_FLOAT_EQ (value (control, "topValue"), 20.0f) << "the block the cases are made from";
}

// The length field bounds the text, the end of the data bounds the length field, and a
// zero byte ends the text early. Whatever a block leaves in the state, that state, once
// saved, restores again: the next reload must not lose it.
TEST (State, TheTextReadIsBoundedByLengthFieldDataAndZeroByteAndRestoresOnceSaved)
{
    const auto text = document (param ("topValue", "20"));
    const auto length = (juce::uint32) text.size();
    // Removes the trailing zero byte, so the text runs right up to the end of the data.
    const auto withoutZero = [] (juce::MemoryBlock block) { block.setSize (block.getSize() - 1); return block; };

    std::string manyOthers;

    // 1017 elements of 8 bytes each, 8136 bytes of content ahead of the one PARAM element.
    for (int i = 0; i < 1017; ++i)
        manyOthers += "<OTHER/>";

    // An over-long length is cut back to the data; a length 14 short or a zero byte at offset 60
    // leaves broken XML, so topValue keeps 16.5.
    const struct { const char* what; juce::MemoryBlock block; float expected; } cases[] = {
        { "length larger than the data",           makeBlock (text, length + 1000),                 20.0f },
        { "no zero byte, length larger",           withoutZero (makeBlock (text, length + 1000)),   20.0f },
        { "length stops before trailing garbage",  makeBlock (text + "<junk", length),              20.0f },
        { "trailer after the zero byte",           makeBlock (text + '\0' + "JUCEPrivateData"),     20.0f },
        { "length stops inside the document",      makeBlock (text, length - 14),                   16.5f },
        { "zero byte inside the document",         makeBlock (text.substr (0, 60) + '\0' + text.substr (60)), 16.5f },
        { "a thousand other elements, saved with the parameters it lacks appended",
                                                   makeBlock (document (manyOthers + param ("topValue", "20"))), 20.0f },
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor p;
        setValue (p, "topValue", 16.5f);
        restore (p, c.block);
        EXPECT_FLOAT_EQ (value (p, "topValue"), c.expected) << c.what;

        const auto saved = save (p);
        PluginAudioProcessor reloaded;
        // Starting the reloaded instance at 4.0 means a restore that did nothing would show 4, not
        // the expected value.
        setValue (reloaded, "topValue", 4.0f);
        restore (reloaded, saved);
        EXPECT_FLOAT_EQ (value (reloaded, "topValue"), c.expected) << c.what << ", reloaded";
        EXPECT_EQ (save (reloaded), saved) << c.what << ", reloaded";
    }
}

// A lowercase root is accepted and written back lowercase; a later uppercase block still restores.
TEST (State, RootTagIsComparedWithoutCaseAndKept)
{
    PluginAudioProcessor p;
    restore (p, makeBlock (document (param ("topValue", "20"), "parameters")));

    EXPECT_FLOAT_EQ (value (p, "topValue"), 20.0f);
    EXPECT_EQ (savedText (p).rfind (declaration + "<parameters>", 0), 0u) << savedText (p);

    restore (p, makeBlock (document (param ("topValue", "21"))));
    EXPECT_FLOAT_EQ (value (p, "topValue"), 21.0f);
}

//==============================================================================
TEST (State, StoredValuesAreDefaultedClampedAndPutOnTheStepGrid)
{
    // Cases: a missing value gives the default 15; 50 and -7 clamp to 30 and 3; 16.504 and 16.506
    // land on 16.5 and 16.51, a 0.01 grid; -17.996 gives -18; reverb 0.7 becomes 1; backColor 9
    // clamps to 5.
    const struct { std::string children; const char* id; float expected; } cases[] = {
        { "<PARAM id=\"topValue\"/>",                        "topValue", 15.0f },
        { param ("topValue", "50"),                          "topValue", 30.0f },
        { param ("topValue", "-7"),                          "topValue", 3.0f },
        { param ("topValue", "16.504"),                      "topValue", 16.5f },
        { param ("topValue", "16.506"),                      "topValue", 16.51f },
        { param ("gain", "-17.996"),                         "gain",     -18.0f },
        { param ("reverb", "0.7"),                           "reverb",   1.0f },
        { param ("backColor", "9"),                          "backColor", 5.0f },
        { param ("topValue", "20") + param ("topValue", "25"), "topValue", 25.0f }, // the later one wins
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor p;
        setValue (p, "topValue", 22.0f); // away from the default, so a default shows
        restore (p, makeBlock (document (c.children)));
        EXPECT_FLOAT_EQ (value (p, c.id), c.expected) << c.children;
    }
}

// The block names only midValue and gain; the others keep their current values, so topValue stays
// at 22 and lowValue at its default 10.
TEST (State, AParameterTheBlockLacksKeepsItsValueAndIsAppended)
{
    PluginAudioProcessor p;
    setValue (p, "topValue", 22.0f);

    restore (p, makeBlock (document (param ("midValue", "75") + param ("gain", "-6"))));

    EXPECT_FLOAT_EQ (value (p, "midValue"), 75.0f);
    EXPECT_FLOAT_EQ (value (p, "gain"), -6.0f);
    EXPECT_FLOAT_EQ (value (p, "topValue"), 22.0f);
    EXPECT_FLOAT_EQ (value (p, "lowValue"), 10.0f);

    // The block's own elements keep their order, and the missing ids are appended after them in
    // sorted order with their current values.
    EXPECT_EQ (savedText (p), document (param ("midValue", "75") + param ("gain", "-6")
                                        + param ("backColor", "0.0") + param ("lowValue", "10.0")
                                        + param ("reverb", "0.0") + param ("topValue", "22.0")));
}

// An unknown root attribute, an unknown PARAM attribute, an unknown parameter id and a foreign
// nested element must all appear unchanged in the next save.
TEST (State, ForeignContentSurvivesTheNextSave)
{
    PluginAudioProcessor p;
    restore (p, makeBlock (declaration + "<PARAMETERS format=\"7\">"
                           "<PARAM id=\"topValue\" value=\"20\" automationLane=\"3\"/>"
                           + param ("oldKnob", "1.5")
                           + "<EDITOR zoom=\"2\"><PANEL open=\"1\"/></EDITOR></PARAMETERS>"));

    const auto text = savedText (p);
    EXPECT_FLOAT_EQ (value (p, "topValue"), 20.0f);

    for (const char* part : { "<PARAMETERS format=\"7\">",
                              "<PARAM id=\"topValue\" value=\"20\" automationLane=\"3\"/>",
                              "<PARAM id=\"oldKnob\" value=\"1.5\"/>",
                              "<EDITOR zoom=\"2\"><PANEL open=\"1\"/></EDITOR>" })
        EXPECT_NE (text.find (part), std::string::npos) << part << "\nin " << text;
}
