/*
 * Checks what a freshly constructed processor holds and how it answers fixed queries. These cover
 * its starting members and analyser buffers, its program, MIDI and tail answers, the bus layouts
 * it accepts, deletion through each of its base pointers, and destruction before its timer's first
 * tick. Each test builds its own processor.
 */
#include "PluginAudioProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (Processor, StartsWithItsDocumentedMembers)
{
    PluginAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tessaphone");
    EXPECT_EQ (p.colourIndex, 1);
    EXPECT_EQ (p.editorWidth, 580);
    EXPECT_EQ (p.editorHeight, 520);
    // The title is the name with a space between letters.
    EXPECT_EQ (p.titleText, "T e s s a p h o n e");
    // The sample rate starts at 44100 before any prepare call.
    EXPECT_EQ (p.sampleRateHz.load(), 44100);
    EXPECT_FALSE (p.reverbOn.load());
    EXPECT_FALSE (p.lastReverbOn);
    EXPECT_FALSE (p.audioRunning.load());
    EXPECT_FALSE (p.analyserFrameReady.load());
    // Every analyser buffer and level starts at zero, with the write index at the start.
    EXPECT_EQ (p.analyserFifoIndex, 0);

    const auto isZero = [] (float x) { return x == 0.0f; };
    EXPECT_TRUE (std::all_of (p.analyserFifo.begin(), p.analyserFifo.end(), isZero));
    EXPECT_TRUE (std::all_of (p.analyserFrame.begin(), p.analyserFrame.end(), isZero));
    EXPECT_TRUE (std::all_of (p.analyserLevels.begin(), p.analyserLevels.end(),
                              [] (const std::atomic<float>& x) { return x.load() == 0.0f; }));

    // The dry buffer starts with no channels and no samples.
    EXPECT_EQ (p.dryBuffer.getNumChannels(), 0);
    EXPECT_EQ (p.dryBuffer.getNumSamples(), 0);
    // The timer is already running once the constructor returns.
    EXPECT_TRUE (p.isTimerRunning());
}

TEST (Processor, AnswersItsIdentityQuestionsWithConstants)
{
    PluginAudioProcessor p;

    // Negative, out-of-range and very large indices all get the same answers: an empty name,
    // program 0, and a rename that has no effect.
    for (int index : { -1, 0, 1, 7, 1 << 30 })
    {
        EXPECT_TRUE (p.getProgramName (index).isEmpty()) << index;
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 0) << index;
        p.changeProgramName (index, "Renamed");
        EXPECT_TRUE (p.getProgramName (index).isEmpty()) << index;
    }

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

TEST (Processor, AcceptsOnlyEqualMonoOrStereoBuses)
{
    using Set = juce::AudioChannelSet;
    // Only one input bus and one output bus with the same mono or stereo set are accepted. Equal
    // 5.1 buses, disabled buses and missing buses are all rejected.
    const struct { const char* name; std::vector<Set> in, out; bool accepted; } cases[] = {
        { "mono -> mono",          { Set::mono() },           { Set::mono() },           true },
        { "stereo -> stereo",      { Set::stereo() },         { Set::stereo() },         true },
        { "mono -> stereo",        { Set::mono() },           { Set::stereo() },         false },
        { "stereo -> mono",        { Set::stereo() },         { Set::mono() },           false },
        { "disabled -> stereo",    { Set::disabled() },       { Set::stereo() },         false },
        { "stereo -> disabled",    { Set::stereo() },         { Set::disabled() },       false },
        { "no input bus -> mono",  {},                        { Set::mono() },           false },
        { "no buses",              {},                        {},                        false },
        { "5.1 -> 5.1",            { Set::create5point1() },  { Set::create5point1() },  false },
    };

    PluginAudioProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // An empty vector adds no bus, which is how the no-bus cases are built.
        layout.inputBuses.addArray (c.in.data(), (int) c.in.size());
        layout.outputBuses.addArray (c.out.data(), (int) c.out.size());
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // The default buses are stereo, giving two channels each way.
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

// Under AddressSanitizer a partial or mismatched deletion is reported here.
TEST (Processor, CanBeDeletedThroughEachOfItsBases)
{
    // Deleting through each base pointer must run the whole destructor chain.
    juce::AudioProcessor* asProcessor = createPluginFilter();
    delete asProcessor;

    juce::AudioProcessorValueTreeState::Listener* asListener = new PluginAudioProcessor();
    delete asListener;

    juce::Timer* asTimer = new PluginAudioProcessor();
    delete asTimer;
}

// The timer's tick must never reach a processor that is gone; under AddressSanitizer
// a tick on freed memory is reported.
TEST (Processor, DestroyedBeforeItsFirstTickNeverTicks)
{
    {
        // The processor is destroyed while its timer is still running and before it has ticked.
        PluginAudioProcessor p;
        EXPECT_TRUE (p.isTimerRunning());
    }

    // Pumping messages afterwards gives any timer callback still registered for the destroyed
    // processor a chance to run.
    pumpMessages (1300);
    // The test passes by running to the end; a tick on freed memory would crash or be reported by
    // the sanitizer.
    SUCCEED();
}
