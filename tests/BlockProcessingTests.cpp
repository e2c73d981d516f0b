/*
 * Runs single processBlock calls on a PluginAudioProcessor and checks the result against values
 * worked out beside it. setRaw writes raw parameter values straight into the processor's parameter
 * atomics, prepareProcessor readies it for a rate, block size and channel count, and seeded
 * juce::Random noise makes every block reproducible. Expected output comes either from gain
 * arithmetic on the first sample of an impulse, using the b0 of each resonator stage, or from a
 * second processor fed an equivalent block and compared sample for sample with exact equality.
 */
#include "PluginAudioProcessor.h"
#include "support/PrepareProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

// One block: the mode's make-up gain, the dry/wet mix and the output gain around the
// cascade, and what the block does with odd buffers (mono, no channels, no samples,
// longer or wider than prepared).

namespace
{
    struct Settings
    {
        // These defaults match the values the processor reports before any block has stored them,
        // as the empty-block test expects.
        float filterGain = 15.0f, filterQ = 10.0f, dryWet = 50.0f, gain = 0.0f;
        bool reverb = false;
    };

    // Bypasses any parameter smoothing or normalisation: each atomic gets the plain value, and the
    // switch is stored as 0 or 1.
    void setRaw (PluginAudioProcessor& p, const Settings& s)
    {
        p.topValueParam->store (s.filterGain);
        p.lowValueParam->store (s.filterQ);
        p.midValueParam->store (s.dryWet);
        p.gainParam->store (s.gain);
        p.reverbParam->store (s.reverb ? 1.0f : 0.0f);
    }

    // Uniform noise in [-0.5, 0.5); the same seed always gives the same block, so two processors
    // can be fed identical input.
    juce::AudioBuffer<float> noise (int channels, int length, int seed)
    {
        juce::AudioBuffer<float> b (channels, length);
        juce::Random random (seed);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, random.nextFloat() - 0.5f);
        return b;
    }

    void expectIdentical (const juce::AudioBuffer<float>& a, int channelA,
                          const juce::AudioBuffer<float>& b, int channelB, const char* what)
    {
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (channelA, i), b.getSample (channelB, i)) << what << ", sample " << i;
    }

    // Each run stage passes the first sample of an impulse times its b0; the cascade's
    // first output sample is their product, in the order the stages run.
    float firstSampleOfCascade (PluginAudioProcessor& p, bool reverb)
    {
        auto product = 1.0f;
        // With the switch on the run starts at stage 60, otherwise at 48; both run to numNotes.
        // The product is taken in float.
        for (int n = reverb ? 60 : 48; n < PluginAudioProcessor::numNotes; ++n)
            product *= p.resonators[(size_t) n].state->coefficients[0];
        return product;
    }
}

// The make-up gain and the output gain are checked on the first sample of an impulse,
// where the cascade's contribution is known exactly.
TEST (BlockProcessing, AppliesMakeUpMixAndOutputGain)
{
    // makeUp and outputGain are linear factors, 10^(dB/20) of the dB in the comments: +8 dB gives
    // 2.511886, and Gain −18 dB gives 0.1258925.
    const struct { bool reverb; float filterGain, filterQ, dryWet, gain; double makeUp, outputGain; } cases[] = {
        { false, 30.0f, 4.0f, 100.0f, 0.0f, 0.8912509, 1.0 },   // -1 dB
        { false, 3.0f, 20.0f, 100.0f, 0.0f, 6.683439, 1.0 },    // +16.5 dB
        { false, 3.0f, 4.0f, 100.0f, 0.0f, 4.216965, 1.0 },     // +12.5 dB
        { false, 30.0f, 20.0f, 100.0f, 0.0f, 1.412538, 1.0 },   // +3 dB
        { false, 15.0f, 10.0f, 100.0f, 0.0f, 2.511886, 1.0 },   // +8 dB at the defaults
        { true, 30.0f, 4.0f, 100.0f, 0.0f, 0.0501187, 1.0 },    // -26 dB
        { true, 3.0f, 20.0f, 100.0f, 0.0f, 0.8912509, 1.0 },    // -1 dB
        { true, 3.0f, 4.0f, 100.0f, 0.0f, 0.7413102, 1.0 },     // -2.6 dB
        { true, 30.0f, 20.0f, 100.0f, 0.0f, 0.3162278, 1.0 },   // -10 dB
        { true, 15.0f, 10.0f, 100.0f, 0.0f, 0.3162278, 1.0 },   // -10 dB at the defaults
        { false, 15.0f, 10.0f, 100.0f, -18.0f, 2.511886, 0.1258925 },
        { true, 15.0f, 10.0f, 100.0f, 18.0f, 0.3162278, 7.943283 },
        { false, 15.0f, 10.0f, 30.0f, -6.0f, 2.511886, 0.5011872 },
        { true, 15.0f, 10.0f, 65.0f, 6.0f, 0.3162278, 1.995262 },
        { false, 15.0f, 10.0f, 0.0f, -18.0f, 2.511886, 0.1258925 },
        { true, 15.0f, 10.0f, 0.0f, 18.0f, 0.3162278, 7.943283 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("switch ") + (c.reverb ? "on" : "off") + ", FilterGain " + juce::String (c.filterGain)
                      + ", FilterQ " + juce::String (c.filterQ) + ", Dry/Wet " + juce::String (c.dryWet)
                      + ", Gain " + juce::String (c.gain));

        PluginAudioProcessor p;
        setRaw (p, { c.filterGain, c.filterQ, c.dryWet, c.gain, c.reverb });
        prepareProcessor (p, 44100.0, 256, 2);

        // Sample 0 is set to a known impulse on each channel; since each stage's first output is
        // its b0 times its first input, the noise after it cannot reach the checked first sample.
        auto input = noise (2, 256, 7);
        input.setSample (0, 0, 1.0f);
        input.setSample (1, 0, -0.5f);
        auto output = input;
        juce::MidiBuffer midi;
        p.processBlock (output, midi);

        const auto W = c.dryWet / 100.0;
        // Read after processing, from the stages the block ran through.
        const double P = firstSampleOfCascade (p, c.reverb);
        // With the switch off the wet part is 1 − P per unit, with it on P. At the defaults with
        // the switch off, W = 1 and perUnit = 2.511886 × (1 − P); at Dry/Wet 30 and Gain −6 dB it
        // is 0.5011872 × (0.7 + 0.3 × 2.511886 × (1 − P)).
        const auto perUnit = c.outputGain * ((1.0 - W) + W * c.makeUp * (c.reverb ? P : 1.0 - P));

        EXPECT_NEAR (output.getSample (0, 0), perUnit, std::abs (perUnit) * 1.0e-4);
        // The right channel carries −0.5 at sample 0, so its output scales the same factor by
        // −0.5.
        EXPECT_NEAR (output.getSample (1, 0), -0.5 * perUnit, std::abs (perUnit) * 1.0e-4);

        // The analyser gets the mean of the two channels, which differ throughout.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (p.analyserFifo[(size_t) i], (output.getSample (0, i) + output.getSample (1, i)) * 0.5f) << "sample " << i;

        // Fully dry: the input times the output gain, whatever the cascade did.
        if (c.dryWet == 0.0f)
        {
            // The tolerance is relative plus a tiny floor, so samples near zero do not fail on
            // rounding.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i) * c.outputGain,
                                 std::abs (input.getSample (ch, i)) * 1.0e-6 + 1.0e-9) << "sample " << i;
        }
    }
}

TEST (BlockProcessing, MonoBlockEqualsEitherChannelOfAStereoBlockCarryingIt)
{
    for (const auto reverb : { false, true })
    {
        SCOPED_TRACE (reverb ? "switch on" : "switch off");
        PluginAudioProcessor mono, stereo;
        setRaw (mono, { 20.0f, 12.0f, 70.0f, 3.0f, reverb });
        setRaw (stereo, { 20.0f, 12.0f, 70.0f, 3.0f, reverb });
        prepareProcessor (mono, 48000.0, 512, 1);
        prepareProcessor (stereo, 48000.0, 512, 2);
        juce::MidiBuffer midi;

        // Three blocks in a row, so the filter state carried between blocks is compared as well.
        for (int block = 0; block < 3; ++block)
        {
            auto monoBlock = noise (1, 512, block);
            juce::AudioBuffer<float> stereoBlock (2, 512);
            stereoBlock.copyFrom (0, 0, monoBlock, 0, 0, 512);
            // Both stereo channels carry the mono signal, so each must come out exactly as the
            // mono block does.
            stereoBlock.copyFrom (1, 0, monoBlock, 0, 0, 512);

            mono.processBlock (monoBlock, midi);
            stereo.processBlock (stereoBlock, midi);

            expectIdentical (monoBlock, 0, stereoBlock, 0, "left");
            expectIdentical (monoBlock, 0, stereoBlock, 1, "right");

            // The analyser gets the processed sample itself.
            for (int i = 0; i < 512; ++i)
            {
                // The fifo index runs on across blocks: block 2 fills entries 1024 to 1535.
                ASSERT_EQ (mono.analyserFifo[(size_t) (block * 512 + i)], monoBlock.getSample (0, i));
                ASSERT_EQ (stereo.analyserFifo[(size_t) (block * 512 + i)], monoBlock.getSample (0, i));
            }
        }
    }
}

TEST (BlockProcessing, LeavesMidiAsItCame)
{
    PluginAudioProcessor p;
    prepareProcessor (p, 44100.0, 128, 2);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 99), 64);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 127);
    const auto before = midi;

    auto block = noise (2, 128, 3);
    p.processBlock (block, midi);

    // Count, positions and raw bytes are compared in order, so no event may be added, dropped,
    // moved or altered.
    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());
    auto expected = before.begin();
    for (const auto event : midi)
    {
        const auto original = *expected++;
        EXPECT_EQ (event.samplePosition, original.samplePosition);
        ASSERT_EQ (event.numBytes, original.numBytes);
        EXPECT_EQ (std::memcmp (event.data, original.data, (size_t) event.numBytes), 0);
    }
}

// A block without channels only marks audio as running; a block with channels but no
// samples also stores the block values (raw values and the host's rate), and nothing
// passes through the bank.
TEST (BlockProcessing, EmptyBlocksMarkAudioAsRunningAndStoreNoMoreThanTheirShareOfValues)
{
    const Settings set { 25.0f, 5.0f, 10.0f, -7.0f, true };

    const struct { const char* what; int channels, samples; bool storesValues; } cases[] = {
        { "no channels", 0, 64, false },
        { "no samples",  2, 0,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        PluginAudioProcessor p;
        prepareProcessor (p, 44100.0, 64, 2);
        setRaw (p, set);
        // The host's rate changes after preparing, with no new prepare; only a block that stores
        // its values picks up 96000.
        p.setRateAndBufferSizeDetails (96000.0, 64);

        juce::AudioBuffer<float> empty (c.channels, c.samples);
        juce::MidiBuffer midi;
        p.processBlock (empty, midi);

        EXPECT_TRUE (p.audioRunning.load());
        // Where nothing is stored, each value is still the processor's default, the same as in
        // Settings.
        EXPECT_EQ (p.filterGainDb.load(), c.storesValues ? 25.0f : 15.0f);
        EXPECT_EQ (p.dryWetPercent.load(), c.storesValues ? 10.0f : 50.0f);
        EXPECT_EQ (p.filterQ.load(), c.storesValues ? 5.0f : 10.0f);
        EXPECT_EQ (p.outputGainDb.load(), c.storesValues ? -7.0f : 0.0f);
        EXPECT_EQ (p.reverbOn.load(), c.storesValues);
        EXPECT_EQ (p.sampleRateHz.load(), c.storesValues ? 96000 : 44100);
        // The index stays 0: no sample reached the analyser.
        EXPECT_EQ (p.analyserFifoIndex, 0);

        // Nothing passed through the bank: the next block starts from cleared states.
        PluginAudioProcessor fresh;
        prepareProcessor (fresh, 44100.0, 64, 2);
        setRaw (fresh, set);
        auto a = noise (2, 64, 9), b = a;
        // Back to the prepared rate, so that this block and the fresh processor's block run under
        // the same rate.
        p.setRateAndBufferSizeDetails (44100.0, 64);
        p.processBlock (a, midi);
        fresh.processBlock (b, midi);
        // Exact equality shows that no state was left behind by the empty block.
        expectIdentical (a, 0, b, 0, "left");
        expectIdentical (a, 1, b, 1, "right");
    }
}

TEST (BlockProcessing, LongerBlockThanPreparedSoundsLikeItsPreparedPieces)
{
    for (const auto reverb : { false, true })
    {
        PluginAudioProcessor whole, pieces;
        setRaw (whole, { 18.0f, 9.0f, 80.0f, 0.0f, reverb });
        setRaw (pieces, { 18.0f, 9.0f, 80.0f, 0.0f, reverb });
        prepareProcessor (whole, 44100.0, 256, 2);
        prepareProcessor (pieces, 44100.0, 256, 2);
        juce::MidiBuffer midi;

        // 1000 samples against a prepared block size of 256.
        auto input = noise (2, 1000, 5);
        auto a = input;
        whole.processBlock (a, midi);

        auto b = input;
        for (int start = 0; start < 1000; start += 256)
        {
            // The buffer refers to b's own memory from start, so each piece is processed in place
            // within b; the lengths are 256, 256, 256 and 232.
            juce::AudioBuffer<float> piece (b.getArrayOfWritePointers(), 2, start, juce::jmin (256, 1000 - start));
            pieces.processBlock (piece, midi);
        }

        // Exact equality means splitting a long block changes no sample.
        expectIdentical (a, 0, b, 0, reverb ? "on, left" : "off, left");
        expectIdentical (a, 1, b, 1, reverb ? "on, right" : "off, right");
    }
}

TEST (BlockProcessing, ChannelsWithoutPreparedFiltersAreSilenced)
{
    PluginAudioProcessor mono, wide;
    prepareProcessor (mono, 44100.0, 256, 1);
    // Both are prepared for one channel; wide is then given two.
    prepareProcessor (wide, 44100.0, 256, 1);
    juce::MidiBuffer midi;

    auto one = noise (1, 256, 11);
    auto two = noise (2, 256, 11);
    // Channel 0 of the wide block carries the mono block's signal, so only channel 1 differs.
    two.copyFrom (0, 0, one, 0, 0, 256);

    mono.processBlock (one, midi);
    wide.processBlock (two, midi);

    expectIdentical (two, 0, one, 0, "prepared channel");
    // The channel with no prepared filter comes out as silence rather than passing through.
    EXPECT_EQ (two.getMagnitude (1, 0, 256), 0.0f);
}

// Without any prepare the block passes through untouched, yet audioRunning is still set.
TEST (BlockProcessing, UnpreparedProcessorLeavesTheBlockAsItIs)
{
    PluginAudioProcessor p;
    auto block = noise (2, 128, 13);
    const auto input = block;
    juce::MidiBuffer midi;
    p.processBlock (block, midi);

    EXPECT_TRUE (p.audioRunning.load());
    expectIdentical (block, 0, input, 0, "left");
    expectIdentical (block, 1, input, 1, "right");
}
