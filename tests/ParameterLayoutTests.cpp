/*
 * Checks the processor's parameter layout through parameterState and getParameters. Six ranged
 * parameters must appear in a fixed index order with fixed ids, names, ranges, defaults and
 * default texts. A second test drives each parameter with normalised values, as a host would, and
 * reads back the stored plain value and its text. The parameter helper looks a parameter up by id
 * and records a failure naming any id it cannot find.
 */
#include "PluginAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    juce::RangedAudioParameter& parameter (PluginAudioProcessor& p, const char* id)
    {
        auto* result = p.parameterState.getParameter (id);
        EXPECT_NE (result, nullptr) << id;
        return *result;
    }
}

TEST (ParameterLayout, DeclaresSixParametersInIndexOrder)
{
    // Rows follow the processor's parameter index order, and the test compares them by index.
    const struct { const char* id; const char* name; float min, max, interval, defaultValue; const char* defaultText; } expected[] = {
        { "topValue",  "FilterGain", 3.0f,   30.0f,  0.01f, 15.0f, "15.00" },
        { "midValue",  "Dry/Wet",    0.0f,   100.0f, 0.01f, 50.0f, "50.00" },
        { "lowValue",  "FilterQ",    4.0f,   20.0f,  0.01f, 10.0f, "10.00" },
        { "gain",      "Gain",       -18.0f, 18.0f,  0.01f, 0.0f,  "0.00" },
        { "reverb",    "Reverb",     0.0f,   1.0f,   1.0f,  0.0f,  "Off" },
        { "backColor", "BackColor",  0.0f,   5.0f,   1.0f,  0.0f,  "Vibrato" },
    };

    PluginAudioProcessor p;
    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        const auto& e = expected[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr) << e.id;

        EXPECT_EQ (ranged->getParameterID(), e.id);
        // Every parameter carries version hint 0, an empty label, automation enabled and the
        // generic category.
        EXPECT_EQ (ranged->getVersionHint(), 0) << e.id;
        EXPECT_EQ (ranged->getName (64), e.name);
        EXPECT_TRUE (ranged->getLabel().isEmpty()) << e.id;
        EXPECT_TRUE (ranged->isAutomatable()) << e.id;
        EXPECT_FALSE (ranged->isMetaParameter()) << e.id;
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter) << e.id;

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, e.min) << e.id;
        EXPECT_EQ (range.end, e.max) << e.id;
        EXPECT_EQ (range.interval, e.interval) << e.id;
        EXPECT_EQ (range.skew, 1.0f) << e.id;

        // The raw value holds the plain value, such as 15 for topValue, not the normalised one.
        EXPECT_EQ (p.parameterState.getRawParameterValue (e.id)->load(), e.defaultValue) << e.id;
        EXPECT_EQ (ranged->getCurrentValueAsText(), e.defaultText) << e.id;
    }

    // backColor's six choice names, with index 0 as its default text. reverb is a 0..1 range with
    // step 1, shown as Off or On.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parameter (p, "backColor")).choices,
               juce::StringArray ({ "Vibrato", "Crescendo", "Rhapsody", "Staccato", "Tremolo", "Arpeggio" }));
    // An unknown id gives a null raw value pointer.
    EXPECT_EQ (p.parameterState.getRawParameterValue ("nothing"), nullptr);
}

TEST (ParameterLayout, ConvertsNormalisedValuesAndTextsLikeAHost)
{
    // Plain values are the normalised value scaled onto the range. For lowValue, 4 + 0.375 × 16 =
    // 10; for midValue, 0.25 × 100 = 25. Values outside 0..1 clamp to the ends, reverb switches at
    // 0.5, and halfway along backColor lands on choice 2.
    const struct { const char* id; float normalised; float plain; const char* text; } cases[] = {
        { "topValue",  0.0f,   3.0f,   "3.00" },
        { "topValue",  1.0f,   30.0f,  "30.00" },
        { "topValue",  0.5f,   16.5f,  "16.50" },
        { "topValue",  0.1f,   5.7f,   "5.70" },    // 3 + 2.7: on the 0.01 grid
        { "topValue",  -1.0f,  3.0f,   "3.00" },    // clamped
        { "topValue",  2.0f,   30.0f,  "30.00" },
        { "gain",      0.5f,   0.0f,   "0.00" },
        { "gain",      0.0f,   -18.0f, "-18.00" },
        { "midValue",  0.25f,  25.0f,  "25.00" },
        { "lowValue",  0.375f, 10.0f,  "10.00" },
        { "reverb",    0.49f,  0.0f,   "Off" },
        { "reverb",    0.5f,   1.0f,   "On" },
        { "backColor", 0.5f,   2.0f,   "Rhapsody" },
        { "backColor", 1.0f,   5.0f,   "Arpeggio" },
        { "backColor", 0.0f,   0.0f,   "Vibrato" },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case keeps earlier cases from leaving values behind.
        PluginAudioProcessor p;
        auto& param = parameter (p, c.id);
        param.setValueNotifyingHost (c.normalised);

        const auto plain = p.parameterState.getRawParameterValue (c.id)->load();
        EXPECT_NEAR (plain, c.plain, 1.0e-4f) << c.id << " at " << c.normalised;
        EXPECT_EQ (param.getCurrentValueAsText(), c.text) << c.id << " at " << c.normalised;
    }

    PluginAudioProcessor p;
    EXPECT_FLOAT_EQ (parameter (p, "topValue").convertTo0to1 (16.5f), 0.5f);
    // 50 lies above the range's end of 30, so it maps to 1.
    EXPECT_FLOAT_EQ (parameter (p, "topValue").convertTo0to1 (50.0f), 1.0f);
    // (−9 + 18) / 36 = 0.25, and for backColor 2 / 5 = 0.4.
    EXPECT_FLOAT_EQ (parameter (p, "gain").convertTo0to1 (-9.0f), 0.25f);
    EXPECT_FLOAT_EQ (parameter (p, "backColor").convertTo0to1 (2.0f), 0.4f);
}
