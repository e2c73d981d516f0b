#include "OtherLookAndFeel.h"

// Placeholder until the look-and-feel is built: keeps the editor compiling.
OtherLookAndFeel::OtherLookAndFeel() = default;
OtherLookAndFeel::~OtherLookAndFeel() = default;

void OtherLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}
void OtherLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool h, bool d) { LookAndFeel_V4::drawButtonText (g, b, h, d); }
void OtherLookAndFeel::drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>&, const juce::Rectangle<float>&) {}
void OtherLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int w, int h) { LookAndFeel_V4::drawPopupMenuBackground (g, w, h); }
juce::Font OtherLookAndFeel::getPopupMenuFont() { return {}; }
void OtherLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}
juce::Font OtherLookAndFeel::getComboBoxFont (juce::ComboBox&) { return {}; }
void OtherLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int w, int h, float p, float a0, float a1, juce::Slider& s)
{
    LookAndFeel_V4::drawRotarySlider (g, x, y, w, h, p, a0, a1, s);
}
juce::Font OtherLookAndFeel::getSliderPopupFont (juce::Slider&) { return {}; }
int OtherLookAndFeel::getSliderPopupPlacement (juce::Slider&) { return juce::BubbleComponent::below; }
juce::Typeface::Ptr OtherLookAndFeel::createEmbeddedTypeface() { return juce::Font().getTypefacePtr(); }
