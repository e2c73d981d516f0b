/*
 * Tests OtherLookAndFeel by rendering its drawing calls into transparent ARGB images and checking
 * the pixels. render runs a drawing lambda on a cleared image. isBlank, litBounds, maxAlpha and
 * farthestLitPixel then scan every pixel for coverage, and expectSameColour compares colours with
 * a per-channel tolerance. The tests cover the theme colour tables and fonts, the button caption,
 * the popup menu background, the rotary knob through KnobFixture, and the combo box chevron. Every
 * test that attaches the look-and-feel to a component detaches it again before either is
 * destroyed, so no component keeps a pointer to a look-and-feel that is gone.
 */
#include "OtherLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace
{
using Draw = std::function<void (juce::Graphics&)>;

// The image is created with clearing on, so every pixel starts at alpha 0 and any coverage found
// later came from draw. The lambda draws through a Graphics bound to that image, and the image is
// returned by value.
juce::Image render (int width, int height, const Draw& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Packs a pixel as 0xAARRGGBB, so tests can compare it exactly with hex constants such as azure.
std::uint32_t argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// Returns true only when every pixel has alpha 0. A 0x0 image has no pixels, so it also counts as
// blank.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

/*  Bounds of every pixel with any coverage; empty when nothing was drawn. */
juce::Rectangle<int> litBounds (const juce::Image& image)
{
    // The first lit pixel seeds a 1x1 rectangle and each later one grows it by union, so the
    // result spans exactly the lit area. For example, lit pixels at (3,4) and (7,5) give x 3, y 4,
    // width 5 and height 2.
    juce::Rectangle<int> bounds;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

// Stays 0 for a blank image. The caption test uses it to read the caption colour's own alpha from
// its strongest pixel.
int maxAlpha (const juce::Image& image)
{
    int result = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());

    return result;
}

// Alpha must match exactly, while each RGB channel may differ by up to rgbTolerance to absorb
// blending rounding. Every failure message prints both colours.
void expectSameColour (juce::Colour actual, juce::Colour expected, int rgbTolerance)
{
    EXPECT_EQ (actual.getAlpha(), expected.getAlpha()) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getRed(),   expected.getRed(),   rgbTolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), rgbTolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getBlue(),  expected.getBlue(),  rgbTolerance) << actual.toString() << " vs " << expected.toString();
}

constexpr auto pi = juce::MathConstants<float>::pi;
constexpr auto defaultStart = 1.2f * pi; // the framework's default rotary range
constexpr auto defaultEnd   = 2.8f * pi;
// Packed ARGB values that knob pixels are compared against exactly: the thumb's colour, the bare
// track's colour and the value arc's colour.
constexpr std::uint32_t azure = 0xfff0ffffu;
constexpr std::uint32_t trackColour = 0x33ffffffu;
constexpr std::uint32_t valueColour = 0xff000000u;
} // namespace

//==============================================================================
TEST (OtherLookAndFeel, ThemeTableRowsAndOutOfRangeRows)
{
    // Checks both colour tables row by row, including two indices outside the seven entries.
    OtherLookAndFeel laf;

    struct Row { int index; std::uint32_t background, curve; };
    // Rows -1 and 7 lie outside the tables, and for them the test expects a zero ARGB from both
    // tables.
    const Row rows[] = {
        { 0, 0x804682b4u, 0x804682b4u },
        { 1, 0xff4682b4u, 0xff000000u },
        { 2, 0xff663399u, 0xffffffffu },
        { 3, 0xffa52a2au, 0xffffffffu },
        { 4, 0xffdaa520u, 0xff000000u },
        { 5, 0xffff1493u, 0xffffffffu },
        { 6, 0xff5f9ea0u, 0xff000000u },
        { -1, 0x00000000u, 0x00000000u },
        { 7, 0x00000000u, 0x00000000u },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.index);
        EXPECT_EQ (laf.backgroundColours[row.index].getARGB(), row.background);
        EXPECT_EQ (laf.curveColours[row.index].getARGB(), row.curve);
    }

    EXPECT_EQ (laf.backgroundColours.size(), 7);
    EXPECT_EQ (laf.curveColours.size(), 7);
    // The starting background equals row 0 of the table.
    EXPECT_EQ (laf.backgroundColour.getARGB(), 0x804682b4u);
    EXPECT_EQ (laf.panelColour.getARGB(), 0xfff5f5f5u);
}

TEST (OtherLookAndFeel, SlidersFindAzureThumbUnlessTheySetTheirOwn)
{
    OtherLookAndFeel laf;
    // The look-and-feel's own colour table gives azure for the slider thumb.
    EXPECT_EQ (laf.findColour (juce::Slider::thumbColourId).getARGB(), azure);

    juce::Slider slider;
    slider.setLookAndFeel (&laf);
    // A slider with no colour of its own set finds the thumb colour through its look-and-feel.
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId).getARGB(), azure);
    slider.setLookAndFeel (nullptr);
}

TEST (OtherLookAndFeel, EmbeddedTypefaceIsSulphurPointBold)
{
    // A static factory, so the test can check the face without any look-and-feel instance. It must
    // return a named bold face whose glyphs have real width and outlines.
    auto typeface = OtherLookAndFeel::createEmbeddedTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Sulphur Point");
    EXPECT_EQ (typeface->getStyle(), "Bold");

    // Real outlines, not an empty face: the glyphs have width and shape.
    EXPECT_GT (typeface->getStringWidth ("Tessaphone"), 0.0f);
    juce::Path outline;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions ("T", glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 1);
    EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
    EXPECT_FALSE (outline.isEmpty());

    OtherLookAndFeel laf;
    // buttonFont uses the embedded face at height 14 and starts without an underline. The caption
    // test expects it to be underlined after drawButtonText, so drawing changes this member.
    EXPECT_EQ (laf.buttonFont.getTypefaceName(), "Sulphur Point");
    EXPECT_EQ (laf.buttonFont.getHeight(), 14.0f);
    EXPECT_FALSE (laf.buttonFont.isUnderlined());
}

TEST (OtherLookAndFeel, FontGettersShareOneEmbeddedTypefaceEachAcrossInstances)
{
    using Getter = std::function<juce::Font (OtherLookAndFeel&)>;
    // Each getter builds a font from a fresh component of the matching kind, and all three are
    // checked the same way.
    const std::pair<const char*, Getter> getters[] = {
        { "popup menu",   [] (OtherLookAndFeel& l) { return l.getPopupMenuFont(); } },
        { "combo box",    [] (OtherLookAndFeel& l) { juce::ComboBox b; return l.getComboBoxFont (b); } },
        { "slider popup", [] (OtherLookAndFeel& l) { juce::Slider s; return l.getSliderPopupFont (s); } },
    };

    for (const auto& [name, getter] : getters)
    {
        SCOPED_TRACE (name);

        // The first font comes from an instance that is destroyed before the second instance is
        // created.
        juce::Font first;
        {
            OtherLookAndFeel laf;
            first = getter (laf);
        }

        OtherLookAndFeel other;
        const auto second = getter (other);

        EXPECT_EQ (first.getHeight(), 14.0f);
        EXPECT_EQ (second.getHeight(), 14.0f);
        EXPECT_EQ (first.getTypefaceName(), "Sulphur Point");
        // Equal typeface pointers across the two instances show that the face is shared and
        // outlives any one look-and-feel.
        EXPECT_EQ (first.getTypefacePtr().get(), second.getTypefacePtr().get());
        // The shared face is still a different typeface object from the one behind buttonFont.
        EXPECT_NE (first.getTypefacePtr().get(), other.buttonFont.getTypefacePtr().get());
    }
}

TEST (OtherLookAndFeel, ValuePopUpsAreBareTextBelowTheKnob)
{
    OtherLookAndFeel laf;
    juce::Slider slider;
    // The bubble reports a fixed 80x40 content and paints nothing itself, so any pixel in the
    // render would come from the look-and-feel.
    struct Bubble final : juce::BubbleComponent
    {
        void getContentSize (int& w, int& h) override { w = 80; h = 40; }
        void paintContent (juce::Graphics&, int, int) override {}
    } bubble;
    juce::TextButton button ("web");

    // Value pop-ups are placed below the slider.
    EXPECT_EQ (laf.getSliderPopupPlacement (slider), (int) juce::BubbleComponent::below);

    // The bubble and both button backgrounds, whether highlighted and down or not, must leave the
    // image untouched.
    EXPECT_TRUE (isBlank (render (100, 60, [&] (juce::Graphics& g)
    {
        laf.drawBubble (g, bubble, { 50.0f, 5.0f }, { 10.0f, 10.0f, 80.0f, 40.0f });
        laf.drawButtonBackground (g, button, juce::Colours::red, true, true);
        laf.drawButtonBackground (g, button, juce::Colours::red, false, false);
    })));
}

//==============================================================================
TEST (OtherLookAndFeel, ButtonCaptionIsFaintWhiteUnderlinedAndCentred)
{
    // alpha is the strongest caption alpha expected for each case. Over and down give 0x80; normal
    // gives 0x4c even when the button is disabled or toggled on.
    struct Case { const char* name; juce::Button::ButtonState state; bool enabled, toggled; int alpha; };
    const Case cases[] = {
        { "normal",          juce::Button::buttonNormal, true,  false, 0x4c },
        { "over",            juce::Button::buttonOver,   true,  false, 0x80 },
        { "down",            juce::Button::buttonDown,   true,  false, 0x80 },
        { "disabled",        juce::Button::buttonNormal, false, false, 0x4c },
        { "toggled on",      juce::Button::buttonNormal, true,  true,  0x4c },
        { "toggled on, over", juce::Button::buttonOver,  true,  true,  0x80 },
    };

    constexpr int width = 240, height = 40;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        OtherLookAndFeel laf;
        // No descenders, so no glyph overlaps the underline and the strongest pixel
        // shows the caption colour's own alpha.
        juce::TextButton button ("VISIT THE HOME PAGE");
        button.setLookAndFeel (&laf);
        button.setBounds (0, 0, width, height);
        // Both text colours are set to red so the white check below shows that the caption ignores
        // the button's own colours.
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.setState (c.state);

        const auto image = render (width, height, [&] (juce::Graphics& g)
        {
            // Flags that contradict the state: the button's own state must decide.
            laf.drawButtonText (g, button, c.state == juce::Button::buttonNormal, false);
        });

        EXPECT_EQ (maxAlpha (image), c.alpha);
        EXPECT_TRUE (laf.buttonFont.isUnderlined());

        // Every lit pixel is white, whatever colours the button itself carries.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Only pixels above alpha 0x20 are checked, because faint edge pixels carry too
                // little colour to test reliably.
                if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 0x20)
                {
                    ASSERT_TRUE (p.getRed() > 0xf0 && p.getGreen() > 0xf0 && p.getBlue() > 0xf0) << x << ", " << y;
                }
            }

        const auto lit = litBounds (image);
        ASSERT_FALSE (lit.isEmpty());
        // The left margin must equal the right margin within 2 pixels, so the caption is centred
        // horizontally.
        EXPECT_NEAR (lit.getX(), width - lit.getRight(), 2);
        // The lit area's vertical centre must lie within 3 pixels of the button's middle, row 20.
        EXPECT_NEAR (lit.getCentreY(), height / 2, 3);
        EXPECT_LT (lit.getHeight(), 20); // one line

        // The underline is the only row lit almost all the way across the caption.
        bool underlined = false;
        for (int y = lit.getY(); y < lit.getBottom() && ! underlined; ++y)
        {
            int count = 0;
            for (int x = lit.getX(); x < lit.getRight(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            // A row counts as the underline when at least nine tenths of it is lit. For a caption
            // 150 pixels wide, that is 135 pixels.
            underlined = count >= lit.getWidth() * 9 / 10;
        }
        EXPECT_TRUE (underlined);

        button.setLookAndFeel (nullptr);
    }
}

TEST (OtherLookAndFeel, PopupMenuIsFilledWithTheThemeAndFramed)
{
    OtherLookAndFeel laf;
    // The frame is the menu text colour at 60 % alpha, and 0.6 × 255 = 153 = 0x99.
    const auto frame = laf.findColour (juce::PopupMenu::textColourId).withAlpha (0.6f);
    ASSERT_EQ (frame.getAlpha(), 0x99);

    constexpr int width = 100, height = 60;
    const auto draw = [&] (juce::Graphics& g) { laf.drawPopupMenuBackground (g, width, height); };

    // "Crescendo"
    laf.backgroundColour = laf.backgroundColours[2];
    auto image = render (width, height, draw);
    // The interior and pixel (1,1) hold the opaque theme fill, so the frame is only one pixel
    // wide.
    EXPECT_EQ (argbAt (image, 50, 30), 0xff663399u);
    EXPECT_EQ (argbAt (image, 1, 1), 0xff663399u);

    // Edge pixels should show the frame blended over the fill, checked on all four sides and at a
    // corner.
    const auto framed = laf.backgroundColour.overlaidWith (frame);
    for (auto [x, y] : { std::pair { 0, 30 }, { width - 1, 30 }, { 50, 0 }, { 50, height - 1 }, { 0, 0 } })
    {
        SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
        expectSameColour (image.getPixelAt (x, y), framed, 1);
    }

    // An out-of-range theme leaves the menu see-through: only the frame remains.
    laf.backgroundColour = laf.backgroundColours[7];
    image = render (width, height, draw);
    // With the transparent fill, the interior stays fully clear and the edges hold the frame
    // alone, with a slightly wider tolerance.
    EXPECT_EQ (argbAt (image, 50, 30), 0u);
    EXPECT_EQ (argbAt (image, 1, 1), 0u);
    expectSameColour (image.getPixelAt (0, 30), frame, 2);
    expectSameColour (image.getPixelAt (50, height - 1), frame, 2);
}

//==============================================================================
namespace
{
// Holds a rotary slider without a text box, wired to its own look-and-feel for its whole lifetime.
// draw renders drawRotarySlider for a given area and value into an image that defaults to 200x160,
// so offset areas still fit, using the default rotary start and end angles.
struct KnobFixture
{
    OtherLookAndFeel laf;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    KnobFixture()  { slider.setLookAndFeel (&laf); }
    ~KnobFixture() { slider.setLookAndFeel (nullptr); }

    juce::Image draw (juce::Rectangle<int> area, float p, int imageW = 200, int imageH = 160)
    {
        return render (imageW, imageH, [&] (juce::Graphics& g)
        {
            laf.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  p, defaultStart, defaultEnd, slider);
        });
    }
};

/*  The lit pixel farthest from the knob's centre: where the pointer's tip is drawn. */
juce::Point<float> farthestLitPixel (const juce::Image& image, juce::Point<float> centre)
{
    // Measures from pixel centres, which is why 0.5 is added to each index. A blank image returns
    // the centre itself.
    juce::Point<float> farthest = centre;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                if (const juce::Point<float> p ((float) x + 0.5f, (float) y + 0.5f);
                    p.getDistanceFrom (centre) > farthest.getDistanceFrom (centre))
                    farthest = p;

    return farthest;
}

/*  The pixel whose square holds the point at angle a (clockwise from 12 o'clock) and
    distance r from the centre. */
juce::Point<int> pixelOnArc (juce::Point<float> centre, float r, float a)
{
    // Converts a clockwise angle from 12 o'clock to screen coordinates, where y grows downward: x
    // = cx + r sin a and y = cy − r cos a. floor then picks the pixel that contains the point.
    return { (int) std::floor (centre.x + r * std::sin (a)), (int) std::floor (centre.y - r * std::cos (a)) };
}
} // namespace

TEST (OtherLookAndFeel, KnobThumbAndPointerSitAtTheValue)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> area;
        float p;
        juce::Point<float> thumb, tip;
    };

    // At p = 0.5 the angle is 1.2π + 0.5 × 1.6π = 2π, which is 12 o'clock. So a 120x120 area
    // centred at (60,60) puts the thumb at y = 60 − 46 = 14. The offset area's centre (90,80)
    // gives y 34, and the tall area's centre (60,75) gives y 29.
    const Case cases[] = {
        { "p = 0",          { 0, 0, 120, 120 },  0.0f, { 32.96f, 97.22f }, { 27.23f, 105.11f } },
        { "p = 0.5",        { 0, 0, 120, 120 },  0.5f, { 60.0f, 14.0f },   { 60.0f, 4.24f } },
        { "p = 1",          { 0, 0, 120, 120 },  1.0f, { 87.04f, 97.22f }, { 92.78f, 105.11f } },
        { "offset area",    { 30, 20, 120, 120 }, 0.5f, { 90.0f, 34.0f },  { 90.0f, 24.24f } },
        { "wide area",      { 0, 0, 200, 120 },  0.5f, { 100.0f, 14.0f },  { 100.0f, 4.24f } },
        { "tall area",      { 0, 0, 120, 150 },  0.5f, { 60.0f, 29.0f },   { 60.0f, 19.24f } },
        // L = R * 0.5 below R = 16: R = 10, L = 5, A = 7.5, P = 3.6.
        { "small knob",     { 0, 0, 40, 40 },    0.5f, { 20.0f, 12.5f },   { 20.0f, 6.4f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KnobFixture knob;
        const auto image = knob.draw (c.area, c.p);

        // The thumb: lit at its centre and up to a pixel inside its rim along the track,
        // clear of it a pixel beyond the rim.
        const auto angle = defaultStart + c.p * (defaultEnd - defaultStart);
        // (cos a, sin a) is the derivative of the radial direction (sin a, −cos a), so it points
        // along the track, tangent to the arc at the thumb.
        const juce::Point<float> along { std::cos (angle), std::sin (angle) };
        // The thumb radius is 0.9 × min(8, a quarter of the smaller side less 20). A 120x120 area
        // gives 0.9 × min(8, 25) = 7.2, and the 40x40 knob gives 0.9 × 5 = 4.5.
        const auto thumbRadius = 0.9f * juce::jmin (8.0f, 0.25f * (float) juce::jmin (c.area.getWidth() - 20, c.area.getHeight() - 20));

        // The thumb's centre and points one pixel inside its rim, in both directions along the
        // track, must be azure.
        for (auto offset : { 0.0f, thumbRadius - 1.0f, 1.0f - thumbRadius })
        {
            const auto q = c.thumb + along * offset;
            EXPECT_EQ (argbAt (image, (int) std::floor (q.x), (int) std::floor (q.y)), azure) << offset;
        }

        // One pixel beyond the rim, on either side, must no longer be azure.
        for (auto offset : { thumbRadius + 1.0f, -thumbRadius - 1.0f })
        {
            const auto q = c.thumb + along * offset;
            EXPECT_NE (argbAt (image, (int) std::floor (q.x), (int) std::floor (q.y)), azure) << offset;
        }

        const auto centre = c.area.toFloat().getCentre();
        const auto tip = farthestLitPixel (image, centre);
        // The farthest lit pixel stands for the pointer's tip and must lie within 1.5 pixels of
        // the expected point.
        EXPECT_LT (tip.getDistanceFrom (c.tip), 1.5f) << tip.toString();

        // Nothing leaves the area.
        EXPECT_TRUE (c.area.contains (litBounds (image)));
    }
}

TEST (OtherLookAndFeel, KnobValueArcCoversTheTrackUpToTheValueWhenEnabled)
{
    // Sample the arc's middle (radius 46, width 8) at 288 and 432 degrees, left and
    // right of 12 o'clock, away from the thumb.
    const juce::Point<float> centre { 60.0f, 60.0f };
    // 1.6π (288°) lies between the start at 1.2π and 12 o'clock at 2π, and 2.4π (432°) lies past
    // 12 o'clock. So p = 0.5 fills the left sample only.
    const auto left  = pixelOnArc (centre, 46.0f, 1.6f * pi);
    const auto right = pixelOnArc (centre, 46.0f, 2.4f * pi);

    struct Case { const char* name; float p; bool enabled; std::uint32_t left, right; };
    const Case cases[] = {
        { "p = 0",              0.0f, true,  trackColour, trackColour },
        { "p = 0.5",            0.5f, true,  valueColour, trackColour },
        { "p = 1",              1.0f, true,  valueColour, valueColour },
        { "disabled, p = 1",    1.0f, false, trackColour, trackColour },
        { "disabled, p = 0.5",  0.5f, false, trackColour, trackColour },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KnobFixture knob;
        // A disabled knob must show only the track, however far the value reaches.
        knob.slider.setEnabled (c.enabled);
        const auto image = knob.draw ({ 0, 0, 120, 120 }, c.p);

        EXPECT_EQ (argbAt (image, left.x, left.y), c.left);
        EXPECT_EQ (argbAt (image, right.x, right.y), c.right);

        // The thumb is drawn whether or not the knob is enabled.
        const auto thumb = pixelOnArc (centre, 46.0f, defaultStart + c.p * (defaultEnd - defaultStart));
        EXPECT_EQ (argbAt (image, thumb.x, thumb.y), azure);
    }
}

TEST (OtherLookAndFeel, KnobDisabledThroughItsParentDrawsNoValueArc)
{
    KnobFixture knob;
    juce::Component parent;
    parent.addAndMakeVisible (knob.slider);
    // Only the parent is disabled; the slider's own enabled flag is left alone. The value arc must
    // still disappear.
    parent.setEnabled (false);

    const auto image = knob.draw ({ 0, 0, 120, 120 }, 1.0f);
    const auto left = pixelOnArc ({ 60.0f, 60.0f }, 46.0f, 1.6f * pi);
    EXPECT_EQ (argbAt (image, left.x, left.y), trackColour);

    parent.removeChildComponent (&knob.slider);
}

TEST (OtherLookAndFeel, KnobUsesTheSlidersOwnThumbColour)
{
    KnobFixture knob;
    knob.slider.setColour (juce::Slider::thumbColourId, juce::Colours::red);
    const auto image = knob.draw ({ 0, 0, 120, 120 }, 0.5f);

    // At p = 0.5, (60,14) is the thumb's centre and (59,7) lies on the pointer above it. Both take
    // the slider's own red rather than azure.
    EXPECT_EQ (argbAt (image, 60, 14), 0xffff0000u); // thumb
    EXPECT_EQ (argbAt (image, 59, 7), 0xffff0000u);  // pointer
}

TEST (OtherLookAndFeel, KnobWithNoRoomDrawsNothing)
{
    // Each area leaves no room for a knob: 20 wide or high leaves zero after subtracting 20, 15
    // high leaves less than zero, and the 0x0 and 5x7 areas are smaller still. Every value must
    // draw nothing.
    for (const auto area : { juce::Rectangle<int> (0, 0, 20, 20), { 0, 0, 20, 120 }, { 0, 0, 120, 15 },
                             { 10, 10, 0, 0 }, { 0, 0, 5, 7 } })
    {
        SCOPED_TRACE (area.toString());
        KnobFixture knob;

        for (auto p : { 0.0f, 0.5f, 1.0f })
            EXPECT_TRUE (isBlank (knob.draw (area, p)));
    }
}

//==============================================================================
TEST (OtherLookAndFeel, ThemeBoxDrawsOnlyItsChevron)
{
    // midY is half the height rounded down, so 31 gives 15. The chevron's alpha is 0xe6 when
    // enabled and 0x33 when disabled, whether or not the box is pressed.
    struct Case { const char* name; int width, height; bool enabled, down; int alpha; int midY; };
    const Case cases[] = {
        { "editor's box",     200, 30, true,  false, 0xe6, 15 },
        { "pressed",          200, 30, true,  true,  0xe6, 15 },
        { "disabled",         200, 30, false, false, 0x33, 15 },
        { "odd height",       200, 31, true,  false, 0xe6, 15 },
        { "narrower box",     120, 40, true,  false, 0xe6, 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OtherLookAndFeel laf;
        juce::ComboBox box;
        box.setLookAndFeel (&laf);
        box.setEnabled (c.enabled);
        // Red fill and outline colours are set so that any drawn background or outline would show
        // up outside the chevron.
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::red);
        box.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);

        const auto image = render (c.width, c.height, [&] (juce::Graphics& g)
        {
            laf.drawComboBox (g, c.width, c.height, c.down, 0, 0, c.width, c.height, box);
        });

        // The expected chevron colour is the box's arrow colour with the case's alpha.
        const auto arrow = box.findColour (juce::ComboBox::arrowColourId);
        const auto expected = arrow.withAlpha ((juce::uint8) c.alpha);

        // The middle of each arm: (w - 27, M - 2) -> (w - 20, M + 3) -> (w - 13, M - 2).
        expectSameColour (image.getPixelAt (c.width - 24, c.midY), expected, 2);
        expectSameColour (image.getPixelAt (c.width - 17, c.midY), expected, 2);

        // Nothing outside the chevron: no fill, no outline.
        const auto lit = litBounds (image);
        // Everything lit must fit between x w−28 and w−12 and between y M−3 and M+4, the chevron
        // plus half its stroke.
        EXPECT_TRUE (juce::Rectangle<int> (c.width - 28, c.midY - 3, 16, 8).contains (lit)) << lit.toString();
        EXPECT_GE (lit.getBottom(), c.midY + 4); // the tip reaches M + 3 plus half the stroke
        EXPECT_EQ (image.getPixelAt (c.width - 20, c.midY - 2).getAlpha(), 0); // the open inside of the V

        box.setLookAndFeel (nullptr);
    }
}

TEST (OtherLookAndFeel, ThemeBoxChevronIgnoresTheButtonArea)
{
    OtherLookAndFeel laf;
    juce::ComboBox box;
    box.setLookAndFeel (&laf);

    // The first render uses the whole box as the button area and is not pressed; the second is
    // pressed with a 30-pixel button area at the right. They must match pixel for pixel, so only
    // the box's width and height place the chevron.
    const auto a = render (200, 30, [&] (juce::Graphics& g) { laf.drawComboBox (g, 200, 30, false, 0, 0, 200, 30, box); });
    const auto b = render (200, 30, [&] (juce::Graphics& g) { laf.drawComboBox (g, 200, 30, true, 170, 0, 30, 30, box); });

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (argbAt (a, x, y), argbAt (b, x, y)) << x << ", " << y;

    box.setLookAndFeel (nullptr);
}
