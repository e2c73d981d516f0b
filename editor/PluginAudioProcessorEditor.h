#pragma once

#include "OtherLookAndFeel.h"
#include "PluginAudioProcessor.h"

#include <array>

/*  The plug-in's window: four knobs, the "Reverberated" switch and the colour-theme box
    bound to the parameters, the live spectrum over a piano keyboard, the version line
    and the web button. One per open window; the wrapper deletes it when the host closes
    the view, so everything here starts afresh at every opening.

    Message thread only. The window lays itself out in paint(): resized() does nothing,
    and every child gets its bounds each time the window is painted.

    The members are public: the drawing, the spectrum and the tests reach the controls,
    the look-and-feel and the display state directly. */
class PluginAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                         public juce::Slider::Listener,
                                         public juce::Timer
{
public:
    PluginAudioProcessorEditor (PluginAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~PluginAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** A knob that drives the filter bank changed: recompute it, and repaint when no
        audio is running to do so. */
    void sliderValueChanged (juce::Slider*) override;

    /** Every 33 ms: repaint while blocks arrive, count idle ticks otherwise, and turn a
        ready analyser frame into levels. */
    void timerCallback() override;

    /** Draws the spectrum panel, its level curve and the keyboard, with the panel's left
        edge at x0; called by paint(). */
    void drawAnalyser (juce::Graphics&, int x0);

    /** Asks the maker's server for the latest version; "1.0.0" when that fails. Blocks. */
    juce::String fetchLatestVersion();

    //==============================================================================
    static constexpr int numLevels = PluginAudioProcessor::numAnalyserLevels;

    juce::AudioProcessorValueTreeState& parameterState;
    PluginAudioProcessor& engine;

    OtherLookAndFeel otherLookAndFeel;

    juce::Slider filterGainSlider;
    juce::Slider dryWetSlider;
    juce::Slider filterQSlider;
    juce::Slider gainSlider;
    juce::ComboBox backgroundBox;
    juce::ToggleButton reverbButton;
    juce::TextButton websiteButton;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> filterGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> dryWetAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> filterQAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> reverbAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> backgroundAttachment;

    int idleTicks = 0;
    std::array<float, numLevels> levelsFresh {};     // this paint's levels after gap filling
    std::array<float, numLevels> levelsShown {};     // what this paint draws, after the fall
    std::array<float, numLevels> levelsPrevious {};  // what the previous paint drew

    juce::String versionText;
    int layoutTop = 0;
    juce::Font editorFont;

private:
    // False until the constructor has finished: the knobs' notifications while their
    // attachments set them up must not recompute the filter bank (see the constructor).
    bool knobsLive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};
