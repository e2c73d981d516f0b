#pragma once

#include "PluginAudioProcessor.h"

/*  The plug-in's window (message thread only). */
class PluginAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    PluginAudioProcessorEditor (PluginAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~PluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& parameterState;
    PluginAudioProcessor& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};
