#include "PluginAudioProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, StartsWithItsDocumentedMembers)
{
    PluginAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tessaphone");
    EXPECT_EQ (p.colourIndex, 1);
    EXPECT_EQ (p.editorWidth, 580);
    EXPECT_EQ (p.editorHeight, 520);
    EXPECT_EQ (p.titleText.size(), 19u);
    EXPECT_EQ (p.sampleRateHz.load(), 44100);
    EXPECT_FALSE (p.reverbOn.load());
    EXPECT_FALSE (p.lastReverbOn);
    EXPECT_FALSE (p.audioRunning.load());
    EXPECT_FALSE (p.analyserFrameReady.load());
    EXPECT_EQ (p.analyserFifoIndex, 0);
    EXPECT_FLOAT_EQ (p.noteFrequencies[0], 27.5f);
    EXPECT_FLOAT_EQ (p.noteFrequencies[48], 440.0f);
    EXPECT_NEAR (p.noteFrequencies[111], 16744.04f, 0.01f);
}
