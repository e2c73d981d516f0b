#include "PluginAudioProcessorEditor.h"

PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (p), parameterState (state), engine (p)
{
    setResizable (false, false);
    setSize (engine.editorWidth, engine.editorHeight);
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor() = default;

void PluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::steelblue);
}

void PluginAudioProcessorEditor::resized() {}
