#include "PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The host's audio thread filters blocks while the message thread redesigns the bank and
// the host automates the parameters. Run under ThreadSanitizer this shows every shared
// member is handed over without a data race; in any build the audio stays finite.

namespace
{
    void prepare (PluginAudioProcessor& p, double rate, int blockSize)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }
}

TEST (EngineThreads, BlocksRunWhileTheBankIsRedesignedAndParametersChange)
{
    PluginAudioProcessor p;
    prepare (p, 48000.0, 256);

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
    prepare (p, 48000.0, 256);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    auto* filterQ = p.parameterState.getParameter ("lowValue");

    std::thread messageThread;

    {
        // This thread is the audio thread, inside a block's callback lock.
        const juce::ScopedLock sl (p.getCallbackLock());

        p.filterQ.store (-1.0f);
        messageThread = std::thread ([&] { p.updateFilters (false); });

        // Once the redesign has read FilterQ (10), the host changes it and a block runs.
        while (p.filterQ.load() != 10.0f)
            std::this_thread::yield();

        filterQ->setValueNotifyingHost (filterQ->convertTo0to1 (6.0f));
        block.clear();
        p.processBlock (block, midi);
    }

    messageThread.join();

    block.clear();
    const juce::ScopedLock sl (p.getCallbackLock());
    p.processBlock (block, midi);

    // Q of a normalised peaking set: alpha / A from a2, alpha * A from b0 and b2.
    const auto* c = p.resonators[80].state->coefficients.begin();
    const double alphaOverA = (1.0 - c[4]) / (1.0 + c[4]);
    const double alphaTimesA = ((double) c[0] - c[2]) / ((double) c[0] + c[2]);
    const auto omega = std::acos (-c[3] * (1.0 + alphaOverA) / 2.0);
    const auto q = std::sin (omega) / (2.0 * std::sqrt (alphaOverA * alphaTimesA));
    EXPECT_NEAR (q, 60.0, 0.5);
}
