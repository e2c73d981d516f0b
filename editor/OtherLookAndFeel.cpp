#include "OtherLookAndFeel.h"

#include "BinaryData.h"

OtherLookAndFeel::OtherLookAndFeel()
    : backgroundColour (juce::Colours::steelblue.withAlpha (0.5f)),
      backgroundColours ({ backgroundColour,
                           juce::Colours::steelblue,
                           juce::Colours::rebeccapurple,
                           juce::Colours::brown,
                           juce::Colours::goldenrod,
                           juce::Colours::deeppink,
                           juce::Colours::cadetblue }),
      curveColours ({ backgroundColour,
                      juce::Colours::black,
                      juce::Colours::white,
                      juce::Colours::white,
                      juce::Colours::black,
                      juce::Colours::white,
                      juce::Colours::black }),
      panelColour (juce::Colours::whitesmoke),
      buttonFont (createEmbeddedTypeface())
{
    setColour (juce::Slider::thumbColourId, juce::Colours::azure);
}

OtherLookAndFeel::~OtherLookAndFeel() = default;

juce::Typeface::Ptr OtherLookAndFeel::createEmbeddedTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::SulphurPointBold_ttf,
                                                    (size_t) BinaryData::SulphurPointBold_ttfSize);
}

//==============================================================================
void OtherLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void OtherLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    buttonFont.setUnderline (true);
    g.setFont (buttonFont);

    // The button's own state decides, so a caller's flags cannot disagree with what the user sees.
    const auto isNormal = button.getState() == juce::Button::buttonNormal;
    g.setColour (juce::Colours::white.withAlpha (isNormal ? 0.3f : 0.5f));

    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centred, 1);
}

void OtherLookAndFeel::drawBubble (juce::Graphics&, juce::BubbleComponent&,
                                   const juce::Point<float>&, const juce::Rectangle<float>&)
{
}

//==============================================================================
void OtherLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The menu takes the theme's background, so the theme list looks like the window it drops over.
    g.fillAll (backgroundColour);

    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.6f));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

// Each getter keeps its own typeface for the life of the process: making one registers
// and parses the whole font, far too slow to repeat for every menu item or pop-up.
juce::Font OtherLookAndFeel::getPopupMenuFont()
{
    static const juce::Typeface::Ptr popupMenuTypeface = createEmbeddedTypeface();
    return juce::Font (popupMenuTypeface);
}

juce::Font OtherLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    static const juce::Typeface::Ptr comboBoxTypeface = createEmbeddedTypeface();
    return juce::Font (comboBoxTypeface);
}

juce::Font OtherLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    static const juce::Typeface::Ptr sliderPopupTypeface = createEmbeddedTypeface();
    return juce::Font (sliderPopupTypeface);
}

int OtherLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::below;
}

//==============================================================================
void OtherLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                     int, int, int, int, juce::ComboBox& box)
{
    // Only the chevron: the box stays see-through so the theme background shows behind it.
    const auto midY = (float) (height / 2);

    juce::Path chevron;
    chevron.startNewSubPath ((float) (width - 30) + 3.0f, midY - 2.0f);
    chevron.lineTo ((float) (width - 20), midY + 3.0f);
    chevron.lineTo ((float) (width - 10) - 3.0f, midY - 2.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void OtherLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                         juce::Slider& slider)
{
    const auto areaX = (float) x;
    const auto areaY = (float) y;
    const auto areaW = (float) width;
    const auto areaH = (float) height;

    // A 10-pixel margin leaves room for the thumb and the pointer, which reach past the track.
    const auto innerW = juce::jmax (areaW - 20.0f, 0.0f);
    const auto innerH = juce::jmax (areaH - 20.0f, 0.0f);
    const auto centreX = (areaX + 10.0f) + innerW * 0.5f;
    const auto centreY = (areaY + 10.0f) + innerH * 0.5f;

    const auto radius = juce::jmin (innerW, innerH) * 0.5f;
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto lineW = juce::jmin (8.0f, radius * 0.5f);
    const auto arcRadius = radius - lineW * 0.5f; // keeps the stroke's outer edge on the radius

    const juce::PathStrokeType arcStroke (lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f,
                         rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (0x33ffffffu));
    g.strokePath (track, arcStroke);

    // A disabled knob shows where it stands but not a lit value.
    if (slider.isEnabled())
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f,
                                rotaryStartAngle, angle, true);
        g.setColour (juce::Colour (0xff000000u));
        g.strokePath (valueArc, arcStroke);
    }

    const auto thumbSize = lineW * 1.8f;
    const auto thumbX = centreX + arcRadius * std::cos (angle - juce::MathConstants<float>::halfPi);
    const auto thumbY = centreY + arcRadius * std::sin (angle - juce::MathConstants<float>::halfPi);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (thumbX - thumbSize * 0.5f, thumbY - thumbSize * 0.5f,
                                           thumbSize, thumbSize));

    // The pointer is built pointing up from the origin, on the track's outer edge, then turned
    // to the value and moved to the middle of the area.
    const auto pointerSize = thumbSize * 0.4f;
    juce::Path pointer;
    pointer.startNewSubPath (-pointerSize * 0.5f, -radius);
    pointer.lineTo (pointerSize * 0.5f, -radius);
    pointer.lineTo (0.0f, -radius - pointerSize);
    pointer.closeSubPath();
    pointer.applyTransform (juce::AffineTransform::rotation (angle)
                                .translated (areaX + areaW * 0.5f, areaY + areaH * 0.5f));
    g.fillPath (pointer);
}
