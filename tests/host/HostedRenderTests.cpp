/*
 * Uses one four-channel WAV file as both input and answer: channels 0 and 1 are fed to the
 * plug-in, and its output is compared with channels 2 and 3. The file's description metadata
 * carries the block size and the parameter changes, and these drive both how the audio is cut into
 * blocks and when each change is applied.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

// Renders the in-process reference (written by ReferenceRender in the in-process suite,
// which CTest runs first) again through the built VST3, with the same input and the same
// automation set by host name between blocks, and compares the output.

#ifndef TESSAPHONE_REFERENCE_RENDER
 #error "TESSAPHONE_REFERENCE_RENDER must name the reference file"
#endif

TEST (HostedRender, VST3RendersLikeTheProcessorInProcess)
{
    const juce::File referenceFile (TESSAPHONE_REFERENCE_RENDER);
    ASSERT_TRUE (referenceFile.existsAsFile()) << "run the reference_render test first: " << referenceFile.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (referenceFile.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 4u);

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> reference (4, length);
    ASSERT_TRUE (reader->read (&reference, 0, length, 0, true, true));

    // The tokens are split on ';'. The first must read "block=N"; each later one reads
    // "start:name=text". For example, "1024:Gain=-6.00" sets Gain to "-6.00" just before the block
    // that starts at sample 1024.
    const auto entries = juce::StringArray::fromTokens (reader->metadataValues[juce::WavAudioFormat::bwavDescription], ";", {});
    ASSERT_TRUE (entries[0].startsWith ("block="));
    const auto blockSize = entries[0].fromFirstOccurrenceOf ("=", false, false).getIntValue();
    ASSERT_GT (blockSize, 0);

    juce::String error;
    auto plugin = PluginHost::load (TESSAPHONE_VST3_BUNDLE, reader->sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (reader->sampleRate, blockSize);

    juce::AudioBuffer<float> audio (2, length);
    audio.copyFrom (0, 0, reference, 0, 0, length);
    audio.copyFrom (1, 0, reference, 1, 0, length);

    for (int start = 0; start < length; start += blockSize)
    {
        // An entry whose start falls on no block boundary is never applied; the "block=" entry has
        // no colon, so it is skipped.
        for (const auto& entry : entries)
            if (entry.containsChar (':') && entry.upToFirstOccurrenceOf (":", false, false).getIntValue() == start)
            {
                const auto setting = entry.fromFirstOccurrenceOf (":", false, false);
                ASSERT_TRUE (PluginHost::setParameterText (*plugin, setting.upToFirstOccurrenceOf ("=", false, false),
                                                           setting.fromFirstOccurrenceOf ("=", false, false)))
                    << setting;
            }

        // The block is a view into audio at offset start, so the render writes its output in
        // place. The last block can be shorter: with 1000 samples and a block size of 512, the
        // second block holds 488 samples.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, length - start));
        PluginHost::render (*plugin, block, blockSize);
    }

    plugin->releaseResources();

    auto worst = 0.0f;
    auto worstAt = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const auto difference = std::abs (audio.getSample (c, i) - reference.getSample (c + 2, i));
            if (difference > worst)
            {
                worst = difference;
                worstAt = i;
            }
        }

    EXPECT_LE (worst, 1.0e-5f) << "largest difference at sample " << worstAt;
    // Makes sure the reference is not silent, since a silent one would let a silent render pass
    // the comparison.
    EXPECT_GT (reference.getMagnitude (2, 0, length), 0.01f);
}
