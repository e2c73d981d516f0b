#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The editor's look-and-feel: how the knobs, the theme box, menus, value pop-ups and
    the web button are drawn, the colour themes, and the fonts on the embedded
    typeface. Message thread only.

    The two colour tables are indexed by the processor's colourIndex: rows 1 to 6 are
    the themes in choice order, row 0 is "no theme selected". Read them with
    juce::Array::operator[], which gives transparent black for any other index, so a
    stray index draws nothing instead of failing. */
class OtherLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    OtherLookAndFeel();
    ~OtherLookAndFeel() override;

    // Text buttons have no background: only their caption is drawn.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColourToUse,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Value pop-ups show bare text, without a bubble.
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tipPosition,
                     const juce::Rectangle<float>& body) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

    /** A new typeface made from the embedded Sulphur Point Bold data. */
    static juce::Typeface::Ptr createEmbeddedTypeface();

    /** Background of the current theme; the editor keeps it in step with colourIndex. */
    juce::Colour backgroundColour;
    /** Window background per theme, rows 0 to 6. */
    juce::Array<juce::Colour> backgroundColours;
    /** Spectrum curve colour per theme, rows 0 to 6. */
    juce::Array<juce::Colour> curveColours;
    /** Spectrum panel and white piano keys, the same in every theme. */
    juce::Colour panelColour;
    /** Caption font of text buttons. */
    juce::Font buttonFont;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OtherLookAndFeel)
};
