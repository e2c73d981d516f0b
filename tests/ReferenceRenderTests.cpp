#include "PluginAudioProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

// Renders a fixed signal and a fixed automation schedule through the processor in this
// process and writes input, output and schedule into one WAV file. The host suite
// renders the same through the built VST3 and must get the same output: that is how a
// fault in the plug-in's wrapping (parameter mapping, channel mapping, block handling)
// shows up, since the host suite cannot link the plug-in's code.
//
// File layout: 32-bit float, channels 0 and 1 the input, 2 and 3 the output. The BWAV
// description holds the schedule: "block=N" and entries "sample:Name=Text" that set a
// parameter by its host name before the block starting at that sample.

#ifndef TESSAPHONE_REFERENCE_RENDER
 #error "TESSAPHONE_REFERENCE_RENDER must name the reference file"
#endif

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int length = 48 * 256 * 3;

    const char* const schedule =
        "block=256;"
        "0:FilterGain=20;0:Dry/Wet=75;0:FilterQ=8;0:Gain=-3;0:Reverb=Off;"
        "12288:Reverb=On;12288:FilterGain=12;"
        "24576:FilterQ=16;24576:Dry/Wet=100";

    // A chord on and between the semitones, a slow sweep and two noise bursts.
    juce::AudioBuffer<float> makeInput()
    {
        juce::AudioBuffer<float> input (2, length);
        juce::Random random (2024);
        const double chord[] = { 440.0, 554.37, 659.26, 1234.5, 3000.0 };
        auto sweepPhase = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / sampleRate;
            auto left = 0.0;
            for (const auto f : chord)
                left += 0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * f * t);

            sweepPhase += 2.0 * juce::MathConstants<double>::pi * (200.0 + 8000.0 * i / length) / sampleRate;
            auto right = 0.25 * std::sin (sweepPhase);

            const auto burst = (i % 12288) < 2000 ? 0.3 : 0.0;
            left += burst * (random.nextFloat() * 2.0 - 1.0);
            right += burst * (random.nextFloat() * 2.0 - 1.0);

            input.setSample (0, i, (float) left);
            input.setSample (1, i, (float) right);
        }

        return input;
    }

    void setByHostName (juce::AudioProcessor& p, const juce::String& name, const juce::String& text)
    {
        for (auto* parameter : p.getParameters())
            if (parameter->getName (1024) == name)
                return parameter->setValueNotifyingHost (parameter->getValueForText (text));

        FAIL() << "no parameter " << name;
    }
}

TEST (ReferenceRender, WritesTheInProcessRenderForTheHostSuite)
{
    PluginAudioProcessor p;
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);

    const auto input = makeInput();
    auto output = input;
    const auto entries = juce::StringArray::fromTokens (schedule, ";", {});
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        for (const auto& entry : entries)
            if (entry.containsChar (':') && entry.upToFirstOccurrenceOf (":", false, false).getIntValue() == start)
            {
                const auto setting = entry.fromFirstOccurrenceOf (":", false, false);
                setByHostName (p, setting.upToFirstOccurrenceOf ("=", false, false),
                               setting.fromFirstOccurrenceOf ("=", false, false));
            }

        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (block, midi);
    }

    ASSERT_GT (output.getMagnitude (0, length), 0.01f);

    juce::AudioBuffer<float> file (4, length);
    for (int c = 0; c < 2; ++c)
    {
        file.copyFrom (c, 0, input, c, 0, length);
        file.copyFrom (c + 2, 0, output, c, 0, length);
    }

    // Written beside and moved into place, so a reader never sees half a file.
    const juce::File target (TESSAPHONE_REFERENCE_RENDER);
    target.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary (target);

    {
        juce::StringPairArray metadata;
        metadata.set (juce::WavAudioFormat::bwavDescription, schedule);

        auto stream = temporary.getFile().createOutputStream();
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 4, 32, metadata, 0));
        ASSERT_NE (writer, nullptr);
        stream.release(); // the writer owns it now
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (file, 0, length));
    }

    ASSERT_TRUE (temporary.overwriteTargetFileWithTemporary());
}
