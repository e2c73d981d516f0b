#include "PluginAudioProcessor.h"
#include "support/PrepareProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

// The resonator bank: the note table, the coefficient sets that updateFilters designs,
// when it clears the filters' states, and what prepareToPlay and the timer leave behind.
// Designed sets are checked against a double-precision peaking design written here.

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Sets raw values directly: no listener hears it, so only the call under test acts on it.
    void setRaw (PluginAudioProcessor& p, float filterGain, float filterQ, float reverb)
    {
        p.topValueParam->store (filterGain);
        p.lowValueParam->store (filterQ);
        p.reverbParam->store (reverb);
    }

    struct PeakDesign
    {
        double gainFactor, q, frequency;
    };

    // Reads centre gain, Q and frequency back out of a normalised peaking set
    // (b0 b1 b2 a1 a2, divided by a0): b0 - b2 and b0 + b2 give alpha * A, 1 - a2 and
    // 1 + a2 give alpha / A, and a1 gives the centre.
    PeakDesign recover (const juce::dsp::IIR::Coefficients<float>& set, double rate)
    {
        const auto* c = set.coefficients.begin();
        const double b0 = c[0], b2 = c[2], a1 = c[3], a2 = c[4];
        const auto alphaOverA = (1.0 - a2) / (1.0 + a2);
        const auto alphaTimesA = (b0 - b2) / (b0 + b2);
        const auto omega = std::acos (-a1 * (1.0 + alphaOverA) / 2.0);
        const auto alpha = std::sqrt (alphaTimesA * alphaOverA);
        return { alphaTimesA / alphaOverA, std::sin (omega) / (2.0 * alpha), omega * rate / (2.0 * pi) };
    }

    // Cookbook peaking design, normalised by a0, in double precision.
    std::array<double, 5> cookbookPeak (double rate, double frequency, double q, double gainDb)
    {
        const auto A = std::pow (10.0, gainDb / 40.0);
        const auto omega = 2.0 * pi * frequency / rate;
        const auto alpha = std::sin (omega) / (2.0 * q);
        const auto a0 = 1.0 + alpha / A;
        return { (1.0 + alpha * A) / a0, -2.0 * std::cos (omega) / a0, (1.0 - alpha * A) / a0,
                 -2.0 * std::cos (omega) / a0, (1.0 - alpha / A) / a0 };
    }

    double noteFrequency (int note)    { return 27.5 * std::pow (2.0, note / 12.0); }

    int filtersPerResonator (PluginAudioProcessor& p, int note)
    {
        // The resonator holds one reference to its set, each per-channel filter another.
        return p.resonators[(size_t) note].state->getReferenceCount() - 1;
    }

    float peakOf (const juce::AudioBuffer<float>& b)
    {
        auto peak = 0.0f;
        for (int c = 0; c < b.getNumChannels(); ++c)
            peak = juce::jmax (peak, b.getMagnitude (c, 0, b.getNumSamples()));
        return peak;
    }

    void fillNoise (juce::AudioBuffer<float>& b, int seed)
    {
        juce::Random random (seed);
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    }
}

TEST (NoteTable, HoldsEqualTemperedSemitonesFrom27_5Hz)
{
    PluginAudioProcessor p;

    const struct { int note; float exact; } exact[] = { { 0, 27.5f }, { 12, 55.0f }, { 48, 440.0f },
                                                        { 60, 880.0f }, { 72, 1760.0f } };
    for (const auto& e : exact)
        EXPECT_EQ (p.noteFrequencies[(size_t) e.note], e.exact) << "note " << e.note;

    EXPECT_NEAR (p.noteFrequencies[111], 16744.04f, 0.005f);

    for (int i = 0; i < PluginAudioProcessor::numNotes; ++i)
        EXPECT_NEAR (p.noteFrequencies[(size_t) i], noteFrequency (i), noteFrequency (i) * 1.0e-6) << "note " << i;
}

TEST (ResonatorBank, DesignsEveryNoteAsTheCookbookPeakingFilter)
{
    PluginAudioProcessor p;
    prepareProcessor (p, 48000.0, 256, 2);

    for (const auto reverb : { 0.0f, 1.0f })
    {
        setRaw (p, 21.0f, 13.0f, reverb);
        p.updateFilters (false);

        for (int i = 0; i < PluginAudioProcessor::numNotes; ++i)
        {
            const auto gainDb = reverb > 0.5f ? 21.0 * juce::jmin (i, 72) / 72.0 : -21.0;
            const auto expected = cookbookPeak (48000.0, noteFrequency (i), 130.0, gainDb);
            const auto* actual = p.resonators[(size_t) i].state->coefficients.begin();

            for (size_t k = 0; k < expected.size(); ++k)
                EXPECT_NEAR (actual[k], expected[k], 2.0e-6) << "note " << i << ", coefficient " << k
                                                             << ", switch " << (reverb > 0.5f ? "on" : "off");
        }
    }
}

// At a low rate and the lowest Q the low notes are wide enough for their gain to be
// read back from single-precision coefficients to a few parts in ten thousand.
TEST (ResonatorBank, GivesEachNoteTheGainOfItsMode)
{
    const struct { const char* what; float filterGain; float reverb; int note; double gainFactor; } cases[] = {
        { "switch off cuts every note", 15.0f, 0.0f, 0, 0.1778279 },
        { "switch off cuts every note", 15.0f, 0.0f, 48, 0.1778279 },
        { "switch off cuts every note", 15.0f, 0.0f, 84, 0.1778279 },
        { "switch on leaves note 0 flat", 12.0f, 1.0f, 0, 1.0 },
        { "switch on rises in equal steps", 12.0f, 1.0f, 1, std::pow (10.0, 0.16666698 / 20.0) },
        { "switch on rises in equal steps", 12.0f, 1.0f, 36, std::pow (10.0, 6.0 / 20.0) },
        { "switch on rises in equal steps", 12.0f, 1.0f, 60, std::pow (10.0, 10.0 / 20.0) },
        { "switch on rises in equal steps", 12.0f, 1.0f, 71, std::pow (10.0, 11.833333 / 20.0) },
        { "switch on boosts fully from note 72", 12.0f, 1.0f, 72, 3.9810719 },
        { "switch on boosts fully from note 72", 12.0f, 1.0f, 84, 3.9810719 },
        { "0.5 already counts as on", 12.0f, 0.5f, 72, 3.9810719 },
        { "0.49 still counts as off", 12.0f, 0.49f, 72, std::pow (10.0, -12.0 / 20.0) },
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor p;
        prepareProcessor (p, 8000.0, 512, 2);
        setRaw (p, c.filterGain, 4.0f, c.reverb);
        p.updateFilters (false);

        const auto design = recover (*p.resonators[(size_t) c.note].state, 8000.0);
        EXPECT_NEAR (design.gainFactor, c.gainFactor, c.gainFactor * 1.0e-3) << c.what << ", note " << c.note;
        EXPECT_NEAR (design.q, 40.0, 40.0 * 1.0e-3) << c.what << ", note " << c.note;
        EXPECT_NEAR (design.frequency, noteFrequency (c.note), noteFrequency (c.note) * 1.0e-3) << c.what;
        EXPECT_EQ (p.reverbOn.load(), c.reverb >= 0.5f) << c.what;
    }
}

TEST (ResonatorBank, UsesTenTimesFilterQAndReplacesAZeroFilterQ)
{
    const struct { float filterQ; double q; float mirror; } cases[] = {
        { 4.0f, 40.0, 4.0f }, { 7.0f, 70.0, 7.0f }, { 20.0f, 200.0, 20.0f },
        { 0.0f, 100.0, 10.0f }, // a zero would make the design undefined
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor p;
        prepareProcessor (p, 44100.0, 512, 2);
        setRaw (p, 15.0f, c.filterQ, 0.0f);
        p.updateFilters (false);

        EXPECT_EQ (p.filterQ.load(), c.mirror) << "FilterQ " << c.filterQ;

        for (const auto note : { 48, 80, 111 })
            EXPECT_NEAR (recover (*p.resonators[(size_t) note].state, 44100.0).q, c.q, c.q * 2.0e-3)
                << "FilterQ " << c.filterQ << ", note " << note;
    }
}

TEST (ResonatorBank, DesignsForTheTruncatedPreparedRate)
{
    PluginAudioProcessor p;
    prepareProcessor (p, 96000.0, 512, 2);

    // The bank follows the last preparation, whatever ran before.
    prepareProcessor (p, 44100.7, 512, 2);
    EXPECT_EQ (p.sampleRateHz.load(), 44100);

    prepareProcessor (p, 48000.0, 512, 2);
    EXPECT_EQ (p.sampleRateHz.load(), 48000);
    const auto design = recover (*p.resonators[60].state, 48000.0);
    EXPECT_NEAR (design.frequency, 880.0, 880.0 * 1.0e-4);
}

TEST (ResonatorBank, PassesNotesAtOrAboveHalfTheRateUnchanged)
{
    PluginAudioProcessor p;
    prepareProcessor (p, 32000.0, 512, 2);

    for (int i = 0; i < PluginAudioProcessor::numNotes; ++i)
    {
        const auto* c = p.resonators[(size_t) i].state->coefficients.begin();
        const auto aboveHalf = noteFrequency (i) >= 16000.0;

        if (aboveHalf)
        {
            const float unity[] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ (c[k], unity[k]) << "note " << i;
        }
        else
        {
            EXPECT_NEAR (recover (*p.resonators[(size_t) i].state, 32000.0).frequency,
                         noteFrequency (i), noteFrequency (i) * 1.0e-3) << "note " << i;
        }
    }
}

TEST (ResonatorBank, PrepareMakesOneFilterPerOutputChannel)
{
    PluginAudioProcessor p;
    EXPECT_EQ (filtersPerResonator (p, 0), 0);

    const struct { int channels; } steps[] = { { 1 }, { 2 }, { 1 } };

    for (const auto& s : steps)
    {
        prepareProcessor (p, 44100.0, 512, s.channels);

        for (int i = 0; i < PluginAudioProcessor::numNotes; ++i)
            ASSERT_EQ (filtersPerResonator (p, i), s.channels) << "note " << i;
    }
}

// A block of silence after a noise burst rings on unless the states were cleared.
TEST (ResonatorBank, ClearsFilterStatesWhenForcedOrWhenTheSwitchChanged)
{
    const struct { const char* what; bool force; bool flipSwitch; bool cleared; } cases[] = {
        { "unforced, switch unchanged", false, false, false },
        { "forced, switch unchanged", true, false, true },
        { "unforced, switch changed", false, true, true },
        { "forced, switch changed", true, true, true },
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor p, twin;
        juce::MidiBuffer midi;

        for (auto* processor : { &p, &twin })
            prepareProcessor (*processor, 44100.0, 512, 2);

        juce::AudioBuffer<float> noise (2, 512), ringA (2, 512), ringB (2, 512);
        fillNoise (noise, 1);

        auto burst = noise;
        p.processBlock (burst, midi);
        burst = noise;
        twin.processBlock (burst, midi);

        if (c.flipSwitch)
        {
            p.reverbParam->store (1.0f);
            twin.reverbParam->store (1.0f);
        }

        p.updateFilters (c.force);

        ringA.clear();
        ringB.clear();
        p.processBlock (ringA, midi);
        twin.processBlock (ringB, midi);

        if (c.cleared)
        {
            EXPECT_EQ (peakOf (ringA), 0.0f) << c.what;
        }
        else
        {
            // Untouched states: the same ringing as a twin that was never asked.
            ASSERT_GT (peakOf (ringB), 1.0e-3f) << c.what;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (ringA.getSample (ch, i), ringB.getSample (ch, i)) << c.what;
        }

        // After the switch change has been taken, the next unforced call keeps the states.
        if (c.flipSwitch && ! c.force)
        {
            burst = noise;
            p.processBlock (burst, midi);
            p.updateFilters (false);
            ringA.clear();
            p.processBlock (ringA, midi);
            EXPECT_GT (peakOf (ringA), 1.0e-3f) << c.what << ", second call";
        }
    }
}

TEST (ResonatorBank, RecomputesBeforeAnyPreparationWithoutFilters)
{
    PluginAudioProcessor p;
    setRaw (p, 15.0f, 10.0f, 0.0f);
    p.updateFilters (true);

    EXPECT_EQ (filtersPerResonator (p, 60), 0);
    const auto design = recover (*p.resonators[60].state, 44100.0); // the rate until prepared
    EXPECT_NEAR (design.frequency, 880.0, 880.0 * 1.0e-4);
    EXPECT_NEAR (design.gainFactor, 0.1778279, 0.1778279 * 2.0e-3);
}

TEST (ProcessorTimer, FirstTickStopsTheTimerAndDesignsTheBank)
{
    PluginAudioProcessor p;
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_EQ (p.getTimerInterval(), 1000);

    for (const auto& r : p.resonators)
        ASSERT_EQ (r.state->coefficients[0], 0.0f);

    p.timerCallback();

    EXPECT_FALSE (p.isTimerRunning());
    EXPECT_NEAR (recover (*p.resonators[100].state, 44100.0).frequency, noteFrequency (100), noteFrequency (100) * 1.0e-4);
}

// Without an editor the host's automation is the only way a new filter gain, filter Q or
// switch reaches the bank: the next block redesigns it before running it.
TEST (ResonatorBank, HostAutomationRedesignsTheBankAtTheNextBlock)
{
    PluginAudioProcessor p;
    prepareProcessor (p, 44100.0, 512, 2);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);

    auto* filterGain = p.parameterState.getParameter ("topValue");
    auto* filterQ = p.parameterState.getParameter ("lowValue");
    auto* reverb = p.parameterState.getParameter ("reverb");

    filterGain->setValueNotifyingHost (filterGain->convertTo0to1 (24.0f));
    filterQ->setValueNotifyingHost (filterQ->convertTo0to1 (6.0f));
    reverb->setValueNotifyingHost (1.0f);

    block.clear();
    p.processBlock (block, midi);

    const auto design = recover (*p.resonators[90].state, 44100.0);
    EXPECT_NEAR (design.gainFactor, std::pow (10.0, 24.0 / 20.0), std::pow (10.0, 24.0 / 20.0) * 2.0e-3);
    EXPECT_NEAR (design.q, 60.0, 60.0 * 2.0e-3);
    EXPECT_TRUE (p.lastReverbOn);
}
