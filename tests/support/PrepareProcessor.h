#pragma once

#include "PluginAudioProcessor.h"

#include <gtest/gtest.h>

// Prepares a processor the way a host does: the channel layout, the rate and block
// size the wrapper records, then prepareToPlay.
inline void prepareProcessor (PluginAudioProcessor& p, double rate, int blockSize, int channels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}
