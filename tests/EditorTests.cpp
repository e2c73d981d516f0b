/*
 * Tests the plug-in editor against its processor: how it opens, how host, knob, switch and theme
 * changes reach controls and the filter bank, how often it repaints, what its timer does and how
 * it is laid out. The EditorTest fixture owns one processor with its start-up timer stopped.
 * open() takes ownership of the editor it creates, and countRepaints() must follow open() because
 * it uses that editor. Expected banks come from a fresh reference processor whose updateFilters
 * (false) designs from the same parameter values. dragUp and setParameter imitate a user's knob
 * gesture and a host's parameter change.
 */
#include "PluginAudioProcessor.h"
#include "PluginAudioProcessorEditor.h"

#include "support/MessagePump.h"
#include "support/PrepareProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace
{
    // A user's drag on a knob: press, one drag step upwards, release.
    void dragUp (juce::Slider& knob, float pixels)
    {
        // Every event shares this source and one timestamp, with the mouse-down position fixed at
        // start, so the slider sees a single press-and-drag gesture with a click count of 1.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> start (60.0f, 60.0f);

        const auto event = [&] (juce::Point<float> position, bool dragged)
        {
            return juce::MouseEvent (source, position, juce::ModifierKeys::leftButtonModifier,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation,
                                     juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY,
                                     &knob, &knob, now, start, now, 1, dragged);
        };

        // Subtracting from y moves the pointer upwards on screen by the given number of pixels;
        // zero pixels gives a drag that goes nowhere.
        const auto end = start.translated (0.0f, -pixels);
        // The handlers are called on the slider directly, so no window or peer has to be on
        // screen. The down, drag, up order lets the slider start and end its gesture as it does
        // for a real user.
        knob.mouseDown (event (start, false));
        knob.mouseDrag (event (end, true));
        knob.mouseUp (event (end, true));
    }

    // Counts the requests to repaint the whole editor, which is all the editor itself
    // ever asks for; children's own repaints arrive as partial invalidations.
    struct RepaintCounter final : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        // Returning true tells the component that the cached image handled the invalidation, so
        // nothing else repaints it.
        bool invalidateAll() override { ++wholeRepaints; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}

        int wholeRepaints = 0;
    };

    // The plain value is mapped to the 0..1 range before it is set. For "backColor", 2.0 becomes
    // the normalised value that maps back to choice 2. Listeners are notified as they are for a
    // host change.
    void setParameter (PluginAudioProcessor& p, const char* id, float plainValue)
    {
        auto* parameter = p.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Returns a copy, so a bank captured before an action can be compared by value with the bank
    // afterwards.
    juce::Array<float> coefficientsOf (PluginAudioProcessor& p, int note)
    {
        return p.resonators[(size_t) note].state->coefficients;
    }

    struct EditorTest : ::testing::Test
    {
        EditorTest()
        {
            // The processor's one-shot start-up recomputation would run at the first
            // dispatched message a second from now and blur what these tests observe.
            processor.stopTimer();
        }

        // The unique_ptr takes ownership of the editor. Each test must reset it before opening
        // again.
        PluginAudioProcessorEditor& open()
        {
            editor.reset (dynamic_cast<PluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
            EXPECT_NE (editor, nullptr);
            return *editor;
        }

        // The component takes ownership of the counter, so the returned reference stays valid only
        // while the editor lives. The editor is made visible first so that invalidations reach the
        // cached image.
        RepaintCounter& countRepaints()
        {
            auto* counter = new RepaintCounter();
            editor->setVisible (true);
            editor->setCachedComponentImage (counter);
            counter->wholeRepaints = 0; // installing it asked for one
            return *counter;
        }

        // Declared before editor, so it is destroyed after it; the editor holds a reference to
        // this processor.
        PluginAudioProcessor processor;
        std::unique_ptr<PluginAudioProcessorEditor> editor;
    };
}

//==============================================================================
TEST_F (EditorTest, OpensOnTheThemeThatBackColorHolds)
{
    // The parameter's choice is 0-based, while combo box IDs and colourIndex are 1-based. Choice 2
    // gives ID 3, and the colour table's row 3.
    const struct { int choice; const char* boxText; } cases[] = {
        { 0, "Vibrato Background" },
        { 2, "Rhapsody Background" },
        { 5, "Arpeggio Background" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.boxText);
        setParameter (processor, "backColor", (float) c.choice);
        processor.colourIndex = 0; // only the editor's opening may set it now

        auto& e = open();
        EXPECT_EQ (e.backgroundBox.getText(), c.boxText);
        EXPECT_EQ (e.backgroundBox.getSelectedId(), c.choice + 1);
        EXPECT_EQ (processor.colourIndex, c.choice + 1);
        // The colour table is indexed by combo ID. Row 0 belongs to the empty selection that a
        // later test checks.
        EXPECT_EQ (e.otherLookAndFeel.backgroundColour, e.otherLookAndFeel.backgroundColours[c.choice + 1]);
        editor.reset();
    }
}

TEST_F (EditorTest, OpeningRecomputesNoFilter)
{
    setParameter (processor, "reverb", 1.0f);
    setParameter (processor, "topValue", 24.0f);
    setParameter (processor, "lowValue", 7.0f);
    // Captured before opening, while the bank is still the one construction left.
    const auto bankBefore = coefficientsOf (processor, 60);

    auto& e = open();

    EXPECT_TRUE (e.reverbButton.getToggleState());
    EXPECT_DOUBLE_EQ (e.filterGainSlider.getValue(), 24.0);
    EXPECT_DOUBLE_EQ (e.filterQSlider.getValue(), 7.0);

    // Any recomputation would have read the parameters into these and redesigned the bank.
    EXPECT_FALSE (processor.lastReverbOn);
    // With the fixture's timer stopped and no block run, these members still hold their initial
    // values. Only a recomputation would have changed them.
    EXPECT_FALSE (processor.reverbOn.load());
    EXPECT_EQ (processor.filterGainDb.load(), 0.0f);
    EXPECT_EQ (processor.filterQ.load(), 0.0f);
    EXPECT_EQ (coefficientsOf (processor, 60), bankBefore);
}

// A host moves a parameter while the window is open: from the message thread, as its own
// window does, or from another thread, as its automation may. Once the message loop has
// run, the control shows the new value and the window its theme, and after one block the
// bank is the one the parameters now describe.
TEST_F (EditorTest, AHostChangeReachesItsControlAndTheBankAfterOneBlock)
{
    using Editor = PluginAudioProcessorEditor;

    // shown maps a control back to the plain value that was set. theme is the expected
    // colourIndex: 1 for the default choice 0, and 4 for backColor 3.
    const struct { const char* id; float value; std::function<double (Editor&)> shown; int theme; } cases[] = {
        { "topValue",  24.0f, [] (Editor& e) { return e.filterGainSlider.getValue(); }, 1 },
        { "midValue",  20.0f, [] (Editor& e) { return e.dryWetSlider.getValue(); }, 1 },
        { "lowValue",   6.5f, [] (Editor& e) { return e.filterQSlider.getValue(); }, 1 },
        { "gain",      -7.5f, [] (Editor& e) { return e.gainSlider.getValue(); }, 1 },
        { "reverb",     1.0f, [] (Editor& e) { return e.reverbButton.getToggleState() ? 1.0 : 0.0; }, 1 },
        { "backColor",  3.0f, [] (Editor& e) { return e.backgroundBox.getSelectedId() - 1.0; }, 4 },
    };

    for (const auto fromAnotherThread : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.id) + (fromAnotherThread ? ", from another thread" : ", from the message thread"));

            // Each case gets a fresh, prepared processor so that no earlier case's values leak
            // into it.
            PluginAudioProcessor p;
            p.stopTimer();
            prepareProcessor (p, 44100.0, 64, 2);
            std::unique_ptr<Editor> e (dynamic_cast<Editor*> (p.createEditorIfNeeded()));
            ASSERT_NE (e, nullptr);

            if (fromAnotherThread)
                std::thread ([&] { setParameter (p, c.id, c.value); }).join();
            else
                setParameter (p, c.id, c.value);

            pumpMessages (50);

            EXPECT_DOUBLE_EQ (c.shown (*e), (double) c.value);
            EXPECT_EQ (p.colourIndex, c.theme);
            EXPECT_EQ (e->otherLookAndFeel.backgroundColour, e->otherLookAndFeel.backgroundColours[c.theme]);
            // A pixel near the corner of a rendered snapshot shows that the painted background,
            // not just the stored colour, follows the theme.
            EXPECT_EQ (e->createComponentSnapshot (e->getLocalBounds(), true, 1.0f).getPixelAt (3, 3),
                       e->otherLookAndFeel.backgroundColours[c.theme]);

            juce::AudioBuffer<float> block (2, 64);
            block.clear();
            juce::MidiBuffer midi;
            p.processBlock (block, midi);

            // This reference is never prepared. Its bank comes only from its parameters through
            // updateFilters (false).
            PluginAudioProcessor reference;
            setParameter (reference, c.id, c.value);
            reference.updateFilters (false);

            // ASSERT ends the case at the first note whose coefficients differ, naming that note.
            for (int note = 0; note < PluginAudioProcessor::numNotes; ++note)
                ASSERT_EQ (coefficientsOf (p, note), coefficientsOf (reference, note)) << "note " << note;
        }
    }
}

TEST_F (EditorTest, ClickingTheSwitchStoresReverbBeforeRecomputing)
{
    auto& e = open();
    ASSERT_FALSE (e.reverbButton.getToggleState());

    e.reverbButton.triggerClick();
    pumpMessages (50);

    // Reads the raw parameter value: the click has stored reverb as on.
    EXPECT_EQ (*processor.reverbParam, 1.0f);
    // The recomputation saw the switch already on: it designed the boosting bank.
    EXPECT_TRUE (processor.lastReverbOn);

    PluginAudioProcessor reference;
    setParameter (reference, "reverb", 1.0f);
    reference.updateFilters (false);

    EXPECT_EQ (coefficientsOf (processor, 60), coefficientsOf (reference, 60));
    EXPECT_EQ (coefficientsOf (processor, 100), coefficientsOf (reference, 100));
}

TEST_F (EditorTest, AKnobDragRecomputesFromTheKnobsNewValue)
{
    const struct { const char* id; juce::Slider PluginAudioProcessorEditor::* knob; } cases[] = {
        { "topValue", &PluginAudioProcessorEditor::filterGainSlider },
        { "midValue", &PluginAudioProcessorEditor::dryWetSlider },
        { "lowValue", &PluginAudioProcessorEditor::filterQSlider },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        PluginAudioProcessor p;
        p.stopTimer();
        // Gives an initial designed bank, so bankBefore is a real design that a knob change must
        // alter.
        p.updateFilters (false);
        const auto bankBefore = coefficientsOf (p, 60);

        std::unique_ptr<PluginAudioProcessorEditor> e (dynamic_cast<PluginAudioProcessorEditor*> (p.createEditorIfNeeded()));
        auto& knob = (*e).*(c.knob);
        const auto oldValue = knob.getValue();

        // A marker that any recomputation overwrites: the dry/wet knob changes no
        // coefficient, so this is what shows that it recomputed at all.
        p.filterGainDb = -1.0f;
        dragUp (knob, 50.0f);

        auto* parameter = p.parameterState.getParameter (c.id);
        ASSERT_NE (knob.getValue(), oldValue);
        // The attachment has pushed the knob's new value into the parameter. Its plain value
        // equals the knob's value.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), (float) knob.getValue());

        PluginAudioProcessor reference;
        // The reference receives the same normalised value, so both processors design from
        // identical parameters.
        reference.parameterState.getParameter (c.id)->setValueNotifyingHost (parameter->getValue());
        reference.updateFilters (false);

        EXPECT_EQ (p.filterGainDb.load(), reference.filterGainDb.load());
        EXPECT_EQ (p.filterQ.load(), reference.filterQ.load());
        EXPECT_EQ (coefficientsOf (p, 60), coefficientsOf (reference, 60));

        // Dry/wet takes no part in the coefficients, so only the other two knobs must change the
        // bank.
        if (c.knob != &PluginAudioProcessorEditor::dryWetSlider)
        {
            EXPECT_NE (coefficientsOf (p, 60), bankBefore);
        }
    }
}

TEST_F (EditorTest, TheGainKnobDrivesOnlyItsParameter)
{
    auto& e = open();
    auto& repaints = countRepaints();
    // Five idle ticks is past the two that allow a repaint. Any whole repaint that the gain knob
    // asked for would therefore be counted.
    e.idleTicks = 5;

    // A marker that any recomputation would overwrite with the filter gain.
    processor.filterGainDb = -1.0f;
    dragUp (e.gainSlider, 40.0f);

    EXPECT_FLOAT_EQ (processor.gainParam->load(), (float) e.gainSlider.getValue());
    EXPECT_GT (processor.gainParam->load(), 0.0f);
    EXPECT_EQ (processor.filterGainDb.load(), -1.0f);
    EXPECT_EQ (repaints.wholeRepaints, 0);
}

TEST_F (EditorTest, PickingAThemeSetsColourIndexAndBackgroundAtOnce)
{
    auto& e = open();
    auto& repaints = countRepaints();

    // The IDs are not in order, so every step changes the selection.
    for (int id : { 4, 2, 6 })
    {
        // The synchronous notification runs the handler before the checks below.
        e.backgroundBox.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (processor.colourIndex, id);
        EXPECT_EQ (e.otherLookAndFeel.backgroundColour, e.otherLookAndFeel.backgroundColours[id]);
        // A choice's index is its combo ID minus one, so the parameter's text must be that entry's
        // text.
        EXPECT_EQ (processor.parameterState.getParameter ("backColor")->getCurrentValueAsText(),
                   processor.parameterState.getParameter ("backColor")->getAllValueStrings()[id - 1]);
    }

    // The handler itself asks for no repaint; the next timer repaint shows the theme.
    EXPECT_EQ (repaints.wholeRepaints, 0);

    // With nothing selected the handler stores 0 and takes the table's row 0.
    e.backgroundBox.clear (juce::dontSendNotification);
    // Clearing without notification fired no handler, so it is run directly.
    e.backgroundBox.onChange();
    EXPECT_EQ (processor.colourIndex, 0);
    EXPECT_EQ (e.otherLookAndFeel.backgroundColour, e.otherLookAndFeel.backgroundColours[0]);
}

TEST_F (EditorTest, HasAFixedSizeAndItsSevenControls)
{
    auto& e = open();

    EXPECT_EQ (e.getWidth(), 580);
    EXPECT_EQ (e.getHeight(), 520);
    EXPECT_FALSE (e.isResizable());
    EXPECT_EQ (e.layoutTop, 80);
    EXPECT_EQ (&e.getLookAndFeel(), &e.otherLookAndFeel);

    // Front to back as added: no corner resizer or anything else among them.
    const juce::Component* expected[] = { &e.filterGainSlider, &e.dryWetSlider, &e.filterQSlider, &e.gainSlider,
                                          &e.reverbButton, &e.backgroundBox, &e.websiteButton };
    // Asserted, because the loop below indexes seven children.
    ASSERT_EQ (e.getNumChildComponents(), 7);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (e.getChildComponent (i), expected[i]) << i;
        EXPECT_TRUE (expected[i]->isVisible()) << i;
    }

    EXPECT_EQ (e.reverbButton.getButtonText(), "Reverberated");
    EXPECT_EQ (e.websiteButton.getButtonText(), e.websiteButton.getName());
    EXPECT_FALSE (e.websiteButton.getButtonText().isEmpty());
    // IDs 1 to 6 match the colour table's rows 1 to 6; row 0 belongs to the empty selection.
    EXPECT_EQ (e.backgroundBox.getNumItems(), 6);
    // Either line, as the check went: tests in other processes may be serving the update
    // port at this moment. The line itself is tested against a server of its own in
    // UpdateCheckTests.cpp.
    EXPECT_TRUE (e.versionText.startsWith ("Version 2.5.0 ") || e.versionText.startsWith ("New version available "));
}

TEST_F (EditorTest, KnobsShowTheirValueWithSuffixInAPopUp)
{
    auto& e = open();

    const struct { juce::Slider& knob; double value; const char* text; } cases[] = {
        { e.filterGainSlider, 15.0, "15.00 dB" },
        { e.dryWetSlider, 50.0, "50.00 %" },
        { e.filterQSlider, 10.0, "10.00 dB/oct" },
        { e.gainSlider, -3.5, "-3.50 dB" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (c.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // Values show two decimals followed by a unit suffix. For example, -3.5 appears as "-3.50
        // dB".
        EXPECT_EQ (c.knob.getTextFromValue (c.value), c.text);
    }

    // While a knob is held, its pop-up is a child of the editor.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (source, { 60.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &e.filterQSlider, &e.filterQSlider,
                                  now, { 60.0f, 60.0f }, now, 1, false);
    e.filterQSlider.mouseDown (press);
    // The value pop-up is added as the editor's eighth child, at index 7, after the seven
    // controls.
    ASSERT_EQ (e.getNumChildComponents(), 8);
    EXPECT_NE (dynamic_cast<juce::BubbleComponent*> (e.getChildComponent (7)), nullptr);
    e.filterQSlider.mouseUp (press);
    EXPECT_EQ (e.getNumChildComponents(), 7);
}

//==============================================================================
TEST_F (EditorTest, TimerCountsIdleTicksAndRepaintsOnlyAfterAudio)
{
    open();
    auto& repaints = countRepaints();

    for (int tick = 1; tick <= 3; ++tick)
    {
        // Each tick without audio since the previous one raises idleTicks by one and asks for no
        // repaint.
        editor->timerCallback();
        EXPECT_EQ (editor->idleTicks, tick);
    }

    EXPECT_EQ (repaints.wholeRepaints, 0);

    // Any block counts, even one without channels.
    juce::AudioBuffer<float> noChannels (0, 0);
    juce::MidiBuffer midi;
    processor.processBlock (noChannels, midi);

    // The tick consumes the block's audioRunning flag. It zeroes idleTicks and asks for exactly
    // one whole repaint.
    editor->timerCallback();
    EXPECT_EQ (editor->idleTicks, 0);
    EXPECT_EQ (repaints.wholeRepaints, 1);
    EXPECT_FALSE (processor.audioRunning.load());

    // With the flag consumed, the next tick counts as idle again.
    editor->timerCallback();
    EXPECT_EQ (editor->idleTicks, 1);
    EXPECT_EQ (repaints.wholeRepaints, 1);
}

TEST_F (EditorTest, AKnobMoveRepaintsOnlyAfterTwoIdleTicks)
{
    auto& e = open();
    auto& repaints = countRepaints();

    // Fewer than two idle ticks means no repaint on a knob move; two or more means one. The case
    // with 7 shows the count does not grow further.
    const struct { int idleTicks; int repaints; } cases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 7, 1 } };

    for (const auto& c : cases)
    {
        repaints.wholeRepaints = 0;
        e.idleTicks = c.idleTicks;
        dragUp (e.dryWetSlider, 5.0f);
        EXPECT_EQ (repaints.wholeRepaints, c.repaints) << "after " << c.idleTicks << " idle ticks";
    }
}

TEST_F (EditorTest, ATickTurnsAReadyFrameIntoLevels)
{
    open();

    // A fixed seed keeps the noise, and so the levels, the same on every run.
    juce::Random noise (1);

    // fftSize + 1 samples complete at least one frame and mark it ready.
    for (int n = 0; n <= PluginAudioProcessor::fftSize; ++n)
        processor.pushAnalyserSample (noise.nextFloat() - 0.5f);

    ASSERT_TRUE (processor.analyserFrameReady.load());
    // The level is still zero: pushing samples alone computes no levels; the editor's tick does.
    ASSERT_EQ (processor.analyserLevels[300].load(), 0.0f);

    editor->timerCallback();

    EXPECT_FALSE (processor.analyserFrameReady.load());
    EXPECT_GT (processor.analyserLevels[300].load(), 0.0f);
}

//==============================================================================
// Run under AddressSanitizer in CI: every opening builds and tears down the whole
// window, its look-and-feel, attachments and timer.
TEST_F (EditorTest, OpensAndClosesRepeatedly)
{
    // The canvas matches the editor's fixed 580 by 520 size.
    juce::Image canvas (juce::Image::ARGB, 580, 520, true);

    for (int i = 0; i < 40; ++i)
    {
        auto& e = open();
        {
            juce::Graphics g (canvas);
            // Painting into an image runs the whole paint path without putting a window on screen.
            e.paintEntireComponent (g, false);
        }
        e.timerCallback();
        // i % 5 cycles drags of 0 to 4 pixels, including one that does not move.
        dragUp (e.filterGainSlider, (float) (i % 5));
        editor.reset();
    }

    // Destroying the editor has detached it from the processor, so no active editor remains.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
