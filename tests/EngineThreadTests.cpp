#include "PluginAudioProcessor.h"
#include "support/PrepareProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

// The host's audio thread filters blocks, and the host activates the plug-in on a thread
// of its own, while the message thread redesigns the bank and the host automates the
// parameters. Run under ThreadSanitizer this shows every shared member is handed over
// without a data race; in any build the audio stays finite.

namespace
{
    // Centre frequency and Q of a normalised peaking set: alpha / A from a2, alpha * A
    // from b0 and b2, the centre from a1.
    struct PeakShape
    {
        double centreHz, q;
    };

    PeakShape measure (const PluginAudioProcessor::Resonator& resonator, double rate)
    {
        const auto* c = resonator.state->coefficients.begin();
        const double alphaOverA = (1.0 - c[4]) / (1.0 + c[4]);
        const double alphaTimesA = ((double) c[0] - c[2]) / ((double) c[0] + c[2]);
        const auto omega = std::acos (-c[3] * (1.0 + alphaOverA) / 2.0);
        return { omega * rate / juce::MathConstants<double>::twoPi,
                 std::sin (omega) / (2.0 * std::sqrt (alphaOverA * alphaTimesA)) };
    }

    // Starts updateFilters (false) on a thread of its own, standing for the message
    // thread, and returns once the redesign has stored FilterQ (10) from the parameters.
    // The caller holds the callback lock, so the redesign then waits to install its bank.
    std::thread startRedesignOnceItHasReadTheParameters (PluginAudioProcessor& p)
    {
        p.filterQ.store (-1.0f);
        std::thread messageThread ([&p] { p.updateFilters (false); });

        while (p.filterQ.load() != 10.0f)
            std::this_thread::yield();

        return messageThread;
    }
}

TEST (EngineThreads, BlocksRunWhileTheBankIsRedesignedAndParametersChange)
{
    PluginAudioProcessor p;
    prepareProcessor (p, 48000.0, 256, 2);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (5);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    block.setSample (c, i, random.nextFloat() - 0.5f);

            {
                // The wrappers hold the callback lock around every block.
                const juce::ScopedLock sl (p.getCallbackLock());
                p.processBlock (block, midi);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        allFinite = false;

            ++blocks;
        }
    });

    auto* filterGain = p.parameterState.getParameter ("topValue");
    auto* filterQ = p.parameterState.getParameter ("lowValue");
    auto* dryWet = p.parameterState.getParameter ("midValue");
    auto* reverb = p.parameterState.getParameter ("reverb");
    juce::Random random (9);

    while (blocks.load() == 0)
        std::this_thread::yield();

    const auto blocksBefore = blocks.load();

    // This thread stands for the message thread: editor-driven redesigns and parameter
    // changes arriving from the host or the editor.
    for (int i = 0; i < 200; ++i)
    {
        filterGain->setValueNotifyingHost (random.nextFloat());
        filterQ->setValueNotifyingHost (random.nextFloat());
        dryWet->setValueNotifyingHost (random.nextFloat());

        if (i % 7 == 0)
            reverb->setValueNotifyingHost (reverb->getValue() < 0.5f ? 1.0f : 0.0f);

        p.updateFilters (i % 25 == 0);
        std::this_thread::yield();
    }

    const auto blocksDuring = blocks.load() - blocksBefore;
    stop = true;
    audio.join();

    EXPECT_GT (blocksDuring, 0) << "the two threads never overlapped";

    EXPECT_TRUE (allFinite.load());
    EXPECT_TRUE (p.audioRunning.load());
}

// A redesign on the message thread reads the parameters, designs off the lock and then
// installs under it. Host automation that a block applied in between must not be undone
// by that older bank: here the host's new FilterQ has to be in the bank in the end.
TEST (EngineThreads, AutomationAppliedDuringARedesignIsNotLost)
{
    PluginAudioProcessor p;
    prepareProcessor (p, 48000.0, 256, 2);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    auto* filterQ = p.parameterState.getParameter ("lowValue");

    std::thread messageThread;

    {
        // This thread is the audio thread, inside a block's callback lock.
        const juce::ScopedLock sl (p.getCallbackLock());

        // Once the redesign has read FilterQ, the host changes it and a block runs.
        messageThread = startRedesignOnceItHasReadTheParameters (p);

        filterQ->setValueNotifyingHost (filterQ->convertTo0to1 (6.0f));
        block.clear();
        p.processBlock (block, midi);
    }

    messageThread.join();

    block.clear();
    const juce::ScopedLock sl (p.getCallbackLock());
    p.processBlock (block, midi);

    EXPECT_NEAR (measure (p.resonators[80], 48000.0).q, 60.0, 0.5);
}

// A host may activate the plug-in on a thread of its own (on Linux the VST3 wrapper runs
// a message thread of its own when the host offers no run loop), so preparing rebuilds
// the bank while the editor's knobs and switch and the processor's timer install new
// coefficient sets and reset the filters. Between activations the host's thread runs a
// few blocks, mono and stereo at changing rates and block sizes; a changed channel count
// makes every resonator delete or create a filter.
TEST (EngineThreads, PreparingRacesTheEditorAndTheTimer)
{
    PluginAudioProcessor p;
    prepareProcessor (p, 44100.0, 512, 2);

    constexpr int activations = 300;
    std::atomic<int> activationsDone { 0 };
    std::atomic<bool> allFinite { true };

    std::thread host ([&]
    {
        const struct { double rate; int blockSize, channels; } settings[] = {
            { 48000.0, 256, 2 }, { 96000.0, 64, 1 }, { 44100.0, 1024, 2 },
            { 22050.0, 33, 1 }, { 192000.0, 512, 2 }, { 88200.0, 128, 2 },
        };

        juce::AudioBuffer<float> storage (2, 1024);
        juce::MidiBuffer midi;
        juce::Random random (11);

        for (int i = 0; i < activations; ++i)
        {
            const auto& s = settings[i % (int) std::size (settings)];
            prepareProcessor (p, s.rate, s.blockSize, s.channels);

            for (int b = 0; b < 2; ++b)
            {
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), s.channels, s.blockSize);

                for (int c = 0; c < s.channels; ++c)
                    for (int n = 0; n < s.blockSize; ++n)
                        block.setSample (c, n, random.nextFloat() - 0.5f);

                {
                    const juce::ScopedLock sl (p.getCallbackLock());
                    p.processBlock (block, midi);
                }

                for (int c = 0; c < s.channels; ++c)
                    for (int n = 0; n < s.blockSize; ++n)
                        if (! std::isfinite (block.getSample (c, n)))
                            allFinite = false;
            }

            p.releaseResources();
            ++activationsDone;
        }
    });

    // This thread is the plug-in's message thread: knob and switch changes, each followed
    // by the editor's redesign, and the timer's forced one.
    auto* filterGain = p.parameterState.getParameter ("topValue");
    auto* filterQ = p.parameterState.getParameter ("lowValue");
    auto* reverb = p.parameterState.getParameter ("reverb");
    juce::Random random (13);
    int updates = 0;

    while (activationsDone.load() < activations)
    {
        filterGain->setValueNotifyingHost (random.nextFloat());
        filterQ->setValueNotifyingHost (random.nextFloat());

        if (updates % 5 == 0)
            reverb->setValueNotifyingHost (reverb->getValue() < 0.5f ? 1.0f : 0.0f);

        if (updates % 20 == 0)
            p.timerCallback();
        else
            p.updateFilters (false);

        ++updates;
    }

    host.join();

    EXPECT_GT (updates, activations) << "the two threads hardly overlapped";
    EXPECT_TRUE (allFinite.load());
}

// A redesign on the message thread that read the sample rate before a preparation on the
// host's thread, and installs its bank after that preparation's, leaves a bank designed
// for the old rate: the next block has to design it again for the prepared one.
TEST (EngineThreads, ARedesignForTheOldRateDoesNotOutlastAPreparation)
{
    PluginAudioProcessor p;
    prepareProcessor (p, 44100.0, 256, 2);

    std::thread messageThread;

    {
        // This thread is the host's: it holds the callback lock, as the wrapper does around
        // a block, so the redesign cannot install its bank before the preparation below.
        const juce::ScopedLock sl (p.getCallbackLock());

        // The redesign reads the rate right after FilterQ; a pause lets it get on to its
        // design and to the lock, then the host prepares for another rate.
        messageThread = startRedesignOnceItHasReadTheParameters (p);

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        prepareProcessor (p, 96000.0, 256, 2);
    }

    messageThread.join();

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    block.clear();

    const juce::ScopedLock sl (p.getCallbackLock());
    p.processBlock (block, midi);

    for (const auto note : { 48, 80, 100 })
        EXPECT_NEAR (measure (p.resonators[(size_t) note], 96000.0).centreHz,
                     p.noteFrequencies[(size_t) note], p.noteFrequencies[(size_t) note] * 1.0e-3)
            << "note " << note;
}
