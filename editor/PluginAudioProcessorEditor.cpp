#include "PluginAudioProcessorEditor.h"
#include "UpdateCheck.h"

#include <cmath>

//==============================================================================
PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (p),
      parameterState (state),
      engine (p),
      websiteButton (UpdateCheck::makerDomain()),
      editorFont (OtherLookAndFeel::createEmbeddedTypeface())
{
    startTimer (33);
    setResizable (false, false);
    setSize (engine.editorWidth, engine.editorHeight);

    struct Knob
    {
        juce::Slider& slider;
        const char* parameterID;
        const char* suffix;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment;
        bool drivesFilters;
    };

    const Knob knobs[] = {
        { filterGainSlider, "topValue", " dB",     filterGainAttachment, true },
        { dryWetSlider,     "midValue", " %",      dryWetAttachment,     true },
        { filterQSlider,    "lowValue", " dB/oct", filterQAttachment,    true },
        { gainSlider,       "gain",     " dB",     gainAttachment,       false },
    };

    for (const auto& knob : knobs)
    {
        knob.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.slider.setPopupDisplayEnabled (true, true, this, 2000);
        knob.slider.setTextValueSuffix (knob.suffix);
        addAndMakeVisible (knob.slider);

        // A slider tells its listeners last-added first. Registering before the attachment
        // lets the attachment store a user's new value in the parameter before
        // sliderValueChanged recomputes the filters from it. The notifications that the
        // attachment's own set-up sends arrive here too; knobsLive keeps them from
        // recomputing anything until construction has finished.
        if (knob.drivesFilters)
            knob.slider.addListener (this);

        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameterState, knob.parameterID, knob.slider);
    }

    // The attachment sets the switch from "reverb" with a click notification; the handler
    // is attached afterwards so that opening the window recomputes nothing.
    addAndMakeVisible (reverbButton);
    reverbButton.setButtonText ("Reverberated");
    reverbAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameterState, "reverb", reverbButton);
    reverbButton.onClick = [this] { engine.updateFilters (false); };

    backgroundBox.addItem ("Vibrato Background", 1);
    backgroundBox.addItem ("Crescendo Background", 2);
    backgroundBox.addItem ("Rhapsody Background", 3);
    backgroundBox.addItem ("Staccato Background", 4);
    backgroundBox.addItem ("Tremolo Background", 5);
    backgroundBox.addItem ("Arpeggio Background", 6);
    backgroundBox.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (backgroundBox);

    // Attached before the box's attachment on purpose: the attachment's first selection
    // runs it once and so brings colourIndex and the background in line with "backColor".
    backgroundBox.onChange = [this]
    {
        engine.colourIndex = backgroundBox.getSelectedId();
        // Array::operator[] gives transparent black for an index outside the table.
        otherLookAndFeel.backgroundColour = otherLookAndFeel.backgroundColours[engine.colourIndex];
    };
    backgroundAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameterState, "backColor", backgroundBox);

    addAndMakeVisible (websiteButton);
    websiteButton.onClick = [] { UpdateCheck::openInBrowser (UpdateCheck::homePage()); };

    versionText = UpdateCheck::versionLine (juce::SystemStats::getOperatingSystemName());
    layoutTop = getHeight() / 2 - 180;
    setLookAndFeel (&otherLookAndFeel);

    // Synchronous, before the window is first shown: the line never changes afterwards.
    versionText = UpdateCheck::lineAfterCheck (versionText, fetchLatestVersion());

    knobsLive = true;
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    // The controls must let go of the look-and-feel before it is destroyed with the members.
    setLookAndFeel (nullptr);
    stopTimer();
}

juce::String PluginAudioProcessorEditor::fetchLatestVersion()
{
    return UpdateCheck::fetchLatestVersion (UpdateCheck::updateAddress());
}

//==============================================================================
void PluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto T = layoutTop;
    const auto translucentWhite = juce::Colours::white.withAlpha (0.3f);

    g.fillAll (otherLookAndFeel.backgroundColours[engine.colourIndex]);

    g.setFont (editorFont);
    g.setFont (24.0f);
    g.setColour (translucentWhite);
    g.drawFittedText (juce::String::fromUTF8 (engine.titleText.data(), (int) engine.titleText.size()),
                      { 0, T - 50, W, 30 }, juce::Justification::centred, 1, 0.0f);

    drawAnalyser (g, (int) (W * 0.5 - 256.0));

    g.setFont (15.0f);
    g.setColour (juce::Colours::black);
    g.drawFittedText ("Filter Q",    { W / 2 - 240, T + 370, 120, 30 }, juce::Justification::centred, 1, 0.0f);
    g.drawFittedText ("Filter Gain", { W / 2 - 120, T + 370, 120, 30 }, juce::Justification::centred, 1, 0.0f);
    g.drawFittedText ("Dry/Wet",     { W / 2,       T + 370, 120, 30 }, juce::Justification::centred, 1, 0.0f);
    g.drawFittedText ("Gain",        { W / 2 + 120, T + 370, 120, 30 }, juce::Justification::centred, 1, 0.0f);

    // The layout lives here rather than in resized(): the size never changes, and setting
    // unchanged bounds costs only a comparison.
    filterQSlider.setBounds    (W / 2 - 240, T + 265, 120, 120);
    filterGainSlider.setBounds (W / 2 - 120, T + 265, 120, 120);
    dryWetSlider.setBounds     (W / 2,       T + 265, 120, 120);
    gainSlider.setBounds       (W / 2 + 120, T + 265, 120, 120);
    reverbButton.setBounds (W / 2 - 170, T + 229, 200, 30);

    backgroundBox.setLookAndFeel (&otherLookAndFeel);
    backgroundBox.setBounds (W / 2, T + 230, 200, 30);
    backgroundBox.setEnabled (true);

    websiteButton.setBounds (-10, H - 30, 200, 30);

    g.setColour (translucentWhite);
    g.drawFittedText (versionText, { 150, H - 30, 200, 30 }, juce::Justification::centred, 1, 0.0f);
}

void PluginAudioProcessorEditor::resized() {}

//==============================================================================
void PluginAudioProcessorEditor::timerCallback()
{
    // audioRunning carries only its value, so relaxed loads suffice; a block that lands
    // between the test and the clear below is simply not counted.
    if (! engine.audioRunning.load (std::memory_order_relaxed))
        ++idleTicks;

    if (engine.audioRunning.load (std::memory_order_relaxed))
    {
        idleTicks = 0;
        repaint();
    }

    engine.audioRunning.store (false, std::memory_order_relaxed);

    // The flag hands the frame over: acquire to see the whole frame, release once the
    // levels are computed so that the audio thread may overwrite it again.
    if (engine.analyserFrameReady.load (std::memory_order_acquire))
    {
        engine.computeAnalyserLevels();
        engine.analyserFrameReady.store (false, std::memory_order_release);
    }
}

void PluginAudioProcessorEditor::sliderValueChanged (juce::Slider*)
{
    if (! knobsLive)
        return;

    engine.updateFilters (false);

    // While audio runs the timer repaints anyway; one idle tick may just be a gap.
    if (idleTicks > 1)
        repaint();
}

//==============================================================================
void PluginAudioProcessorEditor::drawAnalyser (juce::Graphics& g, int x0)
{
    constexpr float baseline = 290.0f;
    constexpr float height = 280.0f;
    constexpr int last = numLevels - 1;

    const auto& panel = otherLookAndFeel.panelColour;

    g.setGradientFill (juce::ColourGradient (panel.withAlpha (0.0f), 0.0f, 0.0f,
                                             panel.withAlpha (0.7f), 0.0f, height, false));
    g.fillRect (x0, 10, numLevels, 280);

    juce::Path curve;
    curve.preallocateSpace (3 * (numLevels + 2));
    curve.startNewSubPath ((float) x0, baseline);

    // Copy the processor's levels, then fill single-bin gaps twice, in place and left to
    // right. The right neighbour is whatever the array holds at that moment: on the first
    // pass the value the previous paint left there. Equal neighbours are usually two
    // display points that fell into the same FFT bin, so the second is moved halfway to
    // the next one; an isolated zero between two levels is bridged the same way.
    for (int i = 1; i <= last; ++i)
    {
        auto& source = engine.analyserLevels[(size_t) i];
        auto v = source.load (std::memory_order_relaxed);

        if (v < 0.0f || v > 1.0f)
        {
            v = 0.0f;
            source.store (0.0f, std::memory_order_relaxed);
        }

        levelsFresh[(size_t) i] = v;

        const auto r = i < last ? levelsFresh[(size_t) i + 1] : 0.0f;

        if (levelsFresh[(size_t) i] == levelsFresh[(size_t) i - 1])
            levelsFresh[(size_t) i] = (levelsFresh[(size_t) i - 1] + r) * 0.5f;
    }

    for (int i = 1; i <= last; ++i)
    {
        const auto r = i < last ? levelsFresh[(size_t) i + 1] : 0.0f;
        auto& level = levelsFresh[(size_t) i];
        const auto left = levelsFresh[(size_t) i - 1];

        if (level == left)
            level = (left + r) * 0.5f;

        if (level == 0.0f && left != 0.0f && r != 0.0f)
            level = (left + r) * 0.5f;
    }

    // Ballistics: a rise shows at once, a fall covers a quarter of the distance per paint.
    for (int i = 1; i <= last; ++i)
    {
        auto e = levelsFresh[(size_t) i];
        const auto p = levelsPrevious[(size_t) i];

        if (! (e > p))
            e = p - (p - e) * 0.25f;

        levelsShown[(size_t) i] = e;

        if (e < 0.0f || e > 1.0f || std::isnan (e))
        {
            e = 0.0f;
            levelsShown[(size_t) i] = 0.0f;
        }

        curve.lineTo ((float) (x0 + i), baseline - e * height);
        levelsPrevious[(size_t) i] = levelsShown[(size_t) i];
    }

    curve.lineTo ((float) (x0 + numLevels), baseline);

    const auto curveColour = otherLookAndFeel.curveColours[engine.colourIndex];
    g.setColour (curveColour);

    curve = curve.createPathWithRoundedCorners (3.0f);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    auto area = curve;
    area.lineTo ((float) (x0 + numLevels), baseline);
    area.lineTo ((float) x0, baseline);
    area.closeSubPath();
    // Outside the theme table the curve is transparent, and so is its fill: giving the
    // transparent colour an alpha of its own would fill the area under an invisible
    // curve with translucent black.
    g.setColour (curveColour.isTransparent() ? curveColour : curveColour.withAlpha (0.5f));
    g.fillPath (area);

    // The keyboard: 64 white keys from a C to a C, with black keys after the 1st, 2nd,
    // 4th, 5th and 6th white key of every seven.
    g.setColour (juce::Colours::black);
    g.fillRect (x0 - 1, 290, numLevels + 1, 20);

    g.setColour (panel);

    for (int k = 0; k < 64; ++k)
        g.fillRect (x0 + 8 * k, 291, 7, 18);

    g.setColour (juce::Colours::black);

    for (int k = 0; k < 62; ++k)
        if (k % 7 != 2 && k % 7 != 6)
            g.fillRect (x0 + 5 + 8 * k, 290, 5, 10);
}
