#include "PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The audio thread pushes without pause while the message thread takes every frame the
// way the editor's timer does. Under ThreadSanitizer any access to the frame that the
// ready flag does not order is reported; without it, a torn frame shows up as a break
// in the run of consecutive samples.
TEST (AnalyserThreads, FramesPassBetweenPusherAndConsumerWhole)
{
    constexpr int frameSize = PluginAudioProcessor::fftSize;
    constexpr int framesWanted = 40;
    constexpr int wrap = 1 << 20; // keeps every sample value exact in a float

    PluginAudioProcessor p;
    std::atomic<bool> stop { false };

    std::thread audioThread ([&]
    {
        int counter = 0;

        while (! stop.load (std::memory_order_relaxed))
        {
            p.pushAnalyserSample ((float) counter);
            counter = (counter + 1) % wrap;
        }
    });

    int framesTaken = 0;

    // The editor's side; a failed check leaves it early, and the pusher is stopped below.
    const auto consume = [&]
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

        while (framesTaken < framesWanted && std::chrono::steady_clock::now() < deadline)
        {
            if (! p.analyserFrameReady.load (std::memory_order_acquire))
            {
                std::this_thread::yield();
                continue;
            }

            for (int i = 1; i < frameSize; ++i)
            {
                const auto expected = (float) (((int) p.analyserFrame[(size_t) i - 1] + 1) % wrap);
                ASSERT_EQ (p.analyserFrame[(size_t) i], expected) << "frame " << framesTaken << ", element " << i;
            }

            for (int i = frameSize; i < 2 * frameSize; ++i)
                ASSERT_EQ (p.analyserFrame[(size_t) i], 0.0f) << "frame " << framesTaken << ", element " << i;

            p.computeAnalyserLevels();

            for (auto& level : p.analyserLevels)
            {
                const auto value = level.load (std::memory_order_relaxed);
                ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << value;
            }

            p.analyserFrameReady.store (false, std::memory_order_release);
            ++framesTaken;
        }
    };

    consume();
    stop.store (true, std::memory_order_relaxed);
    audioThread.join();

    EXPECT_EQ (framesTaken, framesWanted);
}
