#include "PluginAudioProcessor.h"
#include "PluginAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace
{
    constexpr int x0 = 34;          // the spectrum panel's left edge at a width of 580
    constexpr int numLevels = PluginAudioProcessor::numAnalyserLevels;

    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };

        if (diff (actual.getAlpha(), expected.getAlpha()) <= tolerance
            && diff (actual.getRed(), expected.getRed()) <= tolerance
            && diff (actual.getGreen(), expected.getGreen()) <= tolerance
            && diff (actual.getBlue(), expected.getBlue()) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (true)
                                             << " is not 0x" << expected.toDisplayString (true)
                                             << " within " << tolerance;
    }

    int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

    // The brightest pixel in an area: where a glyph covers a whole pixel.
    juce::Point<int> brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Point<int> best = area.getPosition();

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (brightness (image.getPixelAt (x, y)) > brightness (image.getPixelAt (best.x, best.y)))
                    best = { x, y };

        return best;
    }

    // Renders as usual and notes every glyph that reaches it: which one, where, and in
    // which typeface, height and colour. Texts arrive as glyphs, spaces not at all.
    struct GlyphRecorder final : juce::LowLevelGraphicsSoftwareRenderer
    {
        struct Glyph
        {
            int number;
            juce::Point<float> position;
            const juce::Typeface* typeface;
            float height;
            juce::Colour colour;
        };

        explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

        void setFill (const juce::FillType& fill) override
        {
            colour = fill.isColour() ? fill.colour : juce::Colour();
            juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
        }

        void drawGlyph (int number, const juce::AffineTransform& transform) override
        {
            const auto font = getFont();
            glyphs.push_back ({ number, { transform.getTranslationX(), transform.getTranslationY() },
                                font.getTypefacePtr().get(), font.getHeight(), colour });
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (number, transform);
        }

        std::vector<Glyph> glyphs;
        juce::Colour colour;
    };

    int glyphNumberOf (const juce::Font& font, juce::juce_wchar character)
    {
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        font.getGlyphPositions (juce::String::charToString (character), numbers, offsets);
        return numbers[0];
    }

    struct EditorPaint : ::testing::Test
    {
        EditorPaint()
        {
            processor.stopTimer();
            editor = open();
        }

        std::unique_ptr<PluginAudioProcessorEditor> open()
        {
            return std::unique_ptr<PluginAudioProcessorEditor> (dynamic_cast<PluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        }

        juce::Image render()
        {
            return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        }

        void setLevels (const std::map<int, float>& levels)
        {
            for (int i = 0; i < numLevels; ++i)
                processor.analyserLevels[(size_t) i] = 0.0f;

            for (const auto& [index, value] : levels)
                processor.analyserLevels[(size_t) index] = value;
        }

        // A gentle rise with no two equal neighbours, so that no gap filling changes it.
        void setRisingLevels()
        {
            for (int i = 0; i < numLevels; ++i)
                processor.analyserLevels[(size_t) i] = 0.5f + (float) i * 1.0e-4f;
        }

        void drawSpectrum()
        {
            juce::Image canvas (juce::Image::ARGB, 580, 520, true);
            juce::Graphics g (canvas);
            editor->drawAnalyser (g, x0);
        }

        PluginAudioProcessor processor;
        std::unique_ptr<PluginAudioProcessorEditor> editor;
    };
}

//==============================================================================
TEST_F (EditorPaint, PlacesEveryChildAtItsFirstPaint)
{
    auto& e = *editor;

    for (auto* child : e.getChildren())
        EXPECT_TRUE (child->getBounds().isEmpty()) << child->getName();

    e.backgroundBox.setEnabled (false);
    render();

    const struct { juce::Component& child; juce::Rectangle<int> bounds; } table[] = {
        { e.filterQSlider,    { 50, 345, 120, 120 } },
        { e.filterGainSlider, { 170, 345, 120, 120 } },
        { e.dryWetSlider,     { 290, 345, 120, 120 } },
        { e.gainSlider,       { 410, 345, 120, 120 } },
        { e.reverbButton,     { 120, 309, 200, 30 } },
        { e.backgroundBox,    { 290, 310, 200, 30 } },
        { e.websiteButton,    { -10, 490, 200, 30 } },
    };

    for (const auto& row : table)
        EXPECT_EQ (row.child.getBounds(), row.bounds) << row.child.getName();

    EXPECT_TRUE (e.backgroundBox.isEnabled());
    EXPECT_EQ (&e.backgroundBox.getLookAndFeel(), &e.otherLookAndFeel);

    // Where the switch and the theme box overlap, the box is in front and takes the mouse.
    e.setVisible (true);
    auto* hit = e.getComponentAt (300, 320);
    ASSERT_NE (hit, nullptr);
    EXPECT_TRUE (hit == &e.backgroundBox || e.backgroundBox.isParentOf (hit));
    EXPECT_EQ (e.getComponentAt (200, 320), &e.reverbButton);
}

//==============================================================================
// Every text that the window draws itself, in drawing order: the glyphs of the text in
// the editor's typeface at its height and colour, where the framework places them to
// centre the text on one line in its area.
TEST_F (EditorPaint, DrawsItsTextsInOrderInTheirFontColourAndArea)
{
    auto& e = *editor;
    const auto faintWhite = juce::Colour (0x4cffffffu);
    const auto black = juce::Colour (0xff000000u);

    const struct { juce::String text; float height; juce::Colour colour; juce::Rectangle<int> area; } rows[] = {
        { juce::String::fromUTF8 (processor.titleText.c_str()), 24.0f, faintWhite, { 0, 30, 580, 30 } },
        { "Filter Q",    15.0f, black,      { 50, 450, 120, 30 } },
        { "Filter Gain", 15.0f, black,      { 170, 450, 120, 30 } },
        { "Dry/Wet",     15.0f, black,      { 290, 450, 120, 30 } },
        { "Gain",        15.0f, black,      { 410, 450, 120, 30 } },
        { e.versionText, 15.0f, faintWhite, { 150, 490, 200, 30 } },
    };

    juce::Image canvas (juce::Image::ARGB, 580, 520, true);
    GlyphRecorder recorder (canvas);
    {
        juce::Graphics g (recorder);
        e.paint (g);
    }

    size_t next = 0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        ASSERT_TRUE (row.text.isNotEmpty());
        const auto font = e.editorFont.withHeight (row.height);

        juce::GlyphArrangement expected;
        expected.addFittedText (font, row.text, (float) row.area.getX(), (float) row.area.getY(),
                                (float) row.area.getWidth(), (float) row.area.getHeight(),
                                juce::Justification::centred, 1, 0.0f);

        for (const auto& glyph : expected)
        {
            if (glyph.isWhitespace())
                continue;

            ASSERT_LT (next, recorder.glyphs.size());
            const auto& drawn = recorder.glyphs[next++];
            const auto character = juce::String::charToString (glyph.getCharacter());

            EXPECT_EQ (drawn.number, glyphNumberOf (font, glyph.getCharacter())) << character;
            EXPECT_EQ (drawn.position, juce::Point<float> (glyph.getLeft(), glyph.getBaselineY())) << character;
            EXPECT_EQ (drawn.typeface, e.editorFont.getTypefacePtr().get()) << character;
            EXPECT_EQ (drawn.height, row.height) << character;
            EXPECT_EQ (drawn.colour, row.colour) << character;
        }
    }

    EXPECT_EQ (next, recorder.glyphs.size()) << "glyphs drawn beyond these texts";
}

//==============================================================================
TEST_F (EditorPaint, DrawsEveryThemeAsLaidOut)
{
    const auto black = juce::Colours::black;
    const auto faintWhite = juce::Colours::white.withAlpha ((juce::uint8) 0x4C);

    for (int theme = 1; theme <= 6; ++theme)
    {
        SCOPED_TRACE ("theme " + std::to_string (theme));

        // A new window each time: the display carries its levels from paint to paint.
        editor.reset();
        editor = open();
        auto& e = *editor;
        const auto& laf = e.otherLookAndFeel;
        const auto panel = laf.panelColour;
        e.backgroundBox.setSelectedId (theme, juce::sendNotificationSync);
        const auto background = laf.backgroundColours[theme];
        const auto curve = laf.curveColours[theme];

        setLevels ({});
        const auto flat = render();

        // Background away from every element.
        const juce::Point<int> clear[] = { { 3, 3 }, { 576, 3 }, { 10, 200 }, { 570, 200 }, { 20, 420 }, { 570, 510 } };

        for (auto p : clear)
            EXPECT_EQ (flat.getPixelAt (p.x, p.y), background) << p.toString();

        // Version line: translucent white straight on the background.
        const auto versionPixel = brightestIn (flat, { 190, 490, 160, 30 });
        EXPECT_TRUE (near (flat.getPixelAt (versionPixel.x, versionPixel.y), background.overlaidWith (faintWhite), 1));

        // Title: translucent white under the panel's faint top. Compared with the same
        // spot drawn without a title, a fully covered pixel gains 0.3 of the distance to
        // white, less what the panel covers there.
        const auto titlePixel = brightestIn (flat, { 0, 30, 580, 30 });
        const auto withTitle = flat.getPixelAt (titlePixel.x, titlePixel.y);
        const auto titleText = processor.titleText;
        processor.titleText.clear();
        const auto withoutTitle = render().getPixelAt (titlePixel.x, titlePixel.y);
        processor.titleText = titleText;

        const auto panelAlpha = (float) (withoutTitle.getGreen() - background.getGreen())
                                  / (float) (panel.getGreen() - background.getGreen());
        const auto lift = [&] (juce::uint8 b) { return (juce::uint8) juce::roundToInt (76.0f / 255.0f * (float) (255 - b) * (1.0f - panelAlpha)); };
        const auto expectedTitle = juce::Colour::fromRGB (withoutTitle.getRed() + lift (background.getRed()),
                                                          withoutTitle.getGreen() + lift (background.getGreen()),
                                                          withoutTitle.getBlue() + lift (background.getBlue()));
        EXPECT_TRUE (near (withTitle, expectedTitle, 2));

        // Keyboard: white keys in the panel colour inside a black frame, black keys after
        // positions 0, 1, 3, 4 and 5 of every seven white keys, none after the last.
        EXPECT_EQ (flat.getPixelAt (x0 - 1, 300), black);
        EXPECT_EQ (flat.getPixelAt (x0 + 511, 300), black);

        for (int k = 0; k < 64; ++k)
        {
            const auto x = x0 + 8 * k;
            EXPECT_EQ (flat.getPixelAt (x, 304), panel) << "white key " << k;
            EXPECT_EQ (flat.getPixelAt (x + 6, 308), panel) << "white key " << k;
            EXPECT_EQ (flat.getPixelAt (x + 7, 304), black) << "gap after key " << k;
            EXPECT_EQ (flat.getPixelAt (x + 3, 290), black) << "frame above key " << k;
            EXPECT_EQ (flat.getPixelAt (x + 3, 309), black) << "frame below key " << k;

            const auto hasBlackKey = k < 62 && k % 7 != 2 && k % 7 != 6;
            EXPECT_EQ (flat.getPixelAt (x + 6, 295), hasBlackKey ? black : panel) << "black key after " << k;

            if (k < 63)
            {
                EXPECT_EQ (flat.getPixelAt (x + 8, 299), hasBlackKey ? black : panel) << "black key after " << k;
            }
        }

        // Panel: fades in from its top edge to alpha 0.7 at y 280, and stays so below.
        const auto panelAt = [&] (int y) { return flat.getPixelAt (300, y); };
        EXPECT_TRUE (near (panelAt (280), background.overlaidWith (panel.withAlpha ((juce::uint8) 178)), 2));
        EXPECT_TRUE (near (panelAt (286), panelAt (280), 1));
        EXPECT_TRUE (near (panelAt (11), background, 8));

        const auto distanceToPanel = [&] (int y) { return std::abs (brightness (panelAt (y)) - brightness (panel)); };
        EXPECT_GT (distanceToPanel (11), distanceToPanel (150));
        EXPECT_GT (distanceToPanel (150), distanceToPanel (280));

        // All levels 0: the curve is the baseline, the stroke's upper half showing above
        // the keyboard, and nothing above it.
        for (int x = x0 + 2; x < x0 + 510; x += 7)
        {
            EXPECT_EQ (flat.getPixelAt (x, 289), curve) << x;
            EXPECT_EQ (flat.getPixelAt (x, 287), flat.getPixelAt (x0 + 100, 287)) << x;
        }

        EXPECT_FALSE (near (flat.getPixelAt (x0 + 100, 287), curve, 8));

        // A live spectrum: the stroke at 290 − level × 280, the translucent fill below it.
        setRisingLevels();
        const auto live = render();
        const auto y256 = 290.0f - processor.analyserLevels[256].load() * 280.0f;
        EXPECT_TRUE (near (live.getPixelAt (x0 + 256, (int) std::floor (y256)), curve, 2));
        EXPECT_EQ (live.getPixelAt (x0 + 256, (int) y256 - 12), flat.getPixelAt (x0 + 256, (int) y256 - 12));
        EXPECT_TRUE (near (live.getPixelAt (x0 + 256, 250),
                           flat.getPixelAt (x0 + 256, 250).overlaidWith (curve.withAlpha ((juce::uint8) 0x80)), 1));
    }
}

// Outside the theme table the colour is transparent black: no background, no stroke,
// and no fill under the curve, which keeps the transparent colour as it is.
TEST_F (EditorPaint, AnIndexOutsideTheThemesDrawsNoBackgroundNoCurveAndNoFill)
{
    for (int index : { 7, -1 })
    {
        SCOPED_TRACE (index);
        editor.reset();
        editor = open();
        processor.colourIndex = index;

        setLevels ({});
        const auto flat = render();
        setRisingLevels();
        const auto live = render();

        EXPECT_EQ (flat.getPixelAt (3, 3).getARGB(), 0u);
        EXPECT_EQ (flat.getPixelAt (570, 200).getARGB(), 0u);
        EXPECT_EQ (flat.getPixelAt (x0 + 100, 289), flat.getPixelAt (x0 + 100, 288));

        // Levels change nothing on the panel: neither a stroke nor a fill shows.
        for (int x = x0; x < x0 + 512; ++x)
            for (int y = 10; y < 290; ++y)
                ASSERT_EQ (live.getPixelAt (x, y), flat.getPixelAt (x, y)) << x << ", " << y;

        // The panel and the keyboard are drawn as always.
        EXPECT_EQ (flat.getPixelAt (x0 + 3, 304), editor->otherLookAndFeel.panelColour);
        EXPECT_EQ (flat.getPixelAt (x0 + 6, 295), juce::Colours::black);
    }
}

//==============================================================================
// The display's smoothing: both gap-filling passes and the fall, paint after paint.
TEST_F (EditorPaint, SmoothsLevelsAsTheyArrive)
{
    struct Paint
    {
        std::map<int, float> levels;    // the processor's levels; all others 0
        std::map<int, float> fresh;     // when given: all of levelsFresh, others 0
        std::map<int, float> shown;     // these entries of levelsShown
    };

    const struct { const char* name; std::vector<Paint> paints; } cases[] = {
        { "a single peak pulls up its left neighbour",
          { { { { 10, 0.8f } }, { { 9, 0.4f }, { 10, 0.8f } }, { { 9, 0.4f }, { 10, 0.8f } } } } },

        { "pairs are split on the first paint and interpolated on the second",
          { { { { 1, 0.2f }, { 2, 0.2f }, { 3, 0.4f }, { 4, 0.4f }, { 5, 0.6f }, { 6, 0.6f }, { 7, 0.8f }, { 8, 0.8f } },
              { { 1, 0.2f }, { 2, 0.1f }, { 3, 0.4f }, { 4, 0.2f }, { 5, 0.6f }, { 6, 0.3f }, { 7, 0.8f }, { 8, 0.4f } },
              {} },
            { { { 1, 0.2f }, { 2, 0.2f }, { 3, 0.4f }, { 4, 0.4f }, { 5, 0.6f }, { 6, 0.6f }, { 7, 0.8f }, { 8, 0.8f } },
              { { 1, 0.2f }, { 2, 0.3f }, { 3, 0.4f }, { 4, 0.5f }, { 5, 0.6f }, { 6, 0.7f }, { 7, 0.8f }, { 8, 0.4f } },
              { { 2, 0.3f }, { 4, 0.5f }, { 8, 0.4f } } } } },

        { "a level that drops falls by a quarter of its height per paint",
          { { { { 100, 0.8f } }, {}, { { 100, 0.8f } } },
            { {}, {}, { { 100, 0.6f }, { 99, 0.3f } } },
            { {}, {}, { { 100, 0.45f }, { 99, 0.225f } } } } },

        { "an isolated zero between two levels is bridged",
          { { { { 200, 0.6f }, { 202, 0.2f } }, { { 199, 0.3f }, { 200, 0.6f }, { 201, 0.4f }, { 202, 0.2f } }, {} } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.reset();
        editor = open();
        int paintNumber = 0;

        for (const auto& paint : c.paints)
        {
            SCOPED_TRACE ("paint " + std::to_string (++paintNumber));
            setLevels (paint.levels);
            drawSpectrum();

            if (! paint.fresh.empty())
            {
                for (int i = 0; i < numLevels; ++i)
                {
                    const auto it = paint.fresh.find (i);
                    EXPECT_FLOAT_EQ (editor->levelsFresh[(size_t) i], it != paint.fresh.end() ? it->second : 0.0f) << i;
                }
            }

            for (const auto& [index, value] : paint.shown)
            {
                EXPECT_FLOAT_EQ (editor->levelsShown[(size_t) index], value) << index;
                EXPECT_EQ (editor->levelsPrevious[(size_t) index], editor->levelsShown[(size_t) index]) << index;
            }
        }
    }
}

TEST_F (EditorPaint, CleansLevelsOutOfRange)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    setLevels ({ { 20, 1.5f }, { 40, -0.25f }, { 50, inf }, { 60, -inf }, { 30, nan }, { 511, 1.0f } });
    drawSpectrum();

    // Out of range is written back as 0 and used as 0.
    for (int i : { 20, 40, 50, 60 })
    {
        EXPECT_EQ (processor.analyserLevels[(size_t) i].load(), 0.0f) << i;
        EXPECT_EQ (editor->levelsShown[(size_t) i], 0.0f) << i;
    }

    // A NaN stays in the processor, passes the gap filling and is drawn, shown and kept as 0.
    EXPECT_TRUE (std::isnan (processor.analyserLevels[30].load()));
    EXPECT_TRUE (std::isnan (editor->levelsFresh[30]));
    EXPECT_EQ (editor->levelsShown[30], 0.0f);
    EXPECT_EQ (editor->levelsPrevious[30], 0.0f);

    // The top of the range is kept; the last point has no right neighbour.
    EXPECT_EQ (editor->levelsShown[511], 1.0f);
    EXPECT_EQ (editor->levelsFresh[0], 0.0f);
}
