#include "PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr int frameSize = PluginAudioProcessor::fftSize;
    constexpr int numLevels = PluginAudioProcessor::numAnalyserLevels;

    // Pushes the frame and one more sample, which hands the full queue over.
    void handOver (PluginAudioProcessor& p, const std::vector<float>& frame)
    {
        for (auto sample : frame)
            p.pushAnalyserSample (sample);

        p.pushAnalyserSample (0.0f);
        ASSERT_TRUE (p.analyserFrameReady.load());
    }

    std::vector<float> levelsOf (const std::vector<float>& frame)
    {
        PluginAudioProcessor p;
        handOver (p, frame);
        p.computeAnalyserLevels();

        std::vector<float> levels;

        for (auto& level : p.analyserLevels)
            levels.push_back (level.load());

        return levels;
    }

    std::vector<float> cosineAtBin (double bin, double amplitude)
    {
        std::vector<float> frame ((size_t) frameSize);

        for (int n = 0; n < frameSize; ++n)
            frame[(size_t) n] = (float) (amplitude * std::cos (juce::MathConstants<double>::twoPi * bin * n / frameSize));

        return frame;
    }

    // Reference magnitudes worked out here in double precision, without the framework:
    // the symmetric Hann window scaled to sum to 2048, then a plain DFT.
    std::vector<double> windowedMagnitudes (const std::vector<float>& frame, int numBins)
    {
        std::vector<double> window ((size_t) frameSize);
        double sum = 0.0;

        for (int n = 0; n < frameSize; ++n)
            sum += window[(size_t) n] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / (frameSize - 1));

        std::vector<double> magnitudes ((size_t) numBins);

        for (int k = 0; k < numBins; ++k)
        {
            double re = 0.0, im = 0.0;

            for (int n = 0; n < frameSize; ++n)
            {
                const auto x = frame[(size_t) n] * window[(size_t) n] * frameSize / sum;
                const auto phase = juce::MathConstants<double>::twoPi * (double) k * n / frameSize;
                re += x * std::cos (phase);
                im -= x * std::sin (phase);
            }

            magnitudes[(size_t) k] = std::hypot (re, im);
        }

        return magnitudes;
    }

    // Full scale (a magnitude of 2048) is 1, a hundred decibels below it or less is 0.
    double levelForMagnitude (double magnitude)
    {
        const auto dB = magnitude > 0.0 ? 20.0 * std::log10 (magnitude / frameSize) : -1000.0;
        return (juce::jlimit (-100.0, 0.0, dB) + 100.0) / 100.0;
    }
}

//==============================================================================
TEST (AnalyserQueue, HandsTheFullQueueOverAtTheFollowingPush)
{
    PluginAudioProcessor p;
    std::fill (p.analyserFrame.begin(), p.analyserFrame.end(), 7.0f); // stale data from an earlier frame

    for (int i = 0; i < frameSize; ++i)
        p.pushAnalyserSample ((float) (i + 1));

    EXPECT_FALSE (p.analyserFrameReady.load());
    EXPECT_EQ (p.analyserFifoIndex, frameSize);
    EXPECT_EQ (p.analyserFrame[0], 7.0f);

    p.pushAnalyserSample (-1.0f);

    ASSERT_TRUE (p.analyserFrameReady.load());
    EXPECT_EQ (p.analyserFifoIndex, 1);
    EXPECT_EQ (p.analyserFifo[0], -1.0f);

    for (int i = 0; i < frameSize; ++i)
        ASSERT_EQ (p.analyserFrame[(size_t) i], (float) (i + 1)) << "element " << i;

    for (int i = frameSize; i < 2 * frameSize; ++i)
        ASSERT_EQ (p.analyserFrame[(size_t) i], 0.0f) << "element " << i;
}

TEST (AnalyserQueue, DropsFullQueuesWhileAFrameIsPendingAndHandsOverTheNextOneAfterwards)
{
    PluginAudioProcessor p;
    int counter = 0;
    const auto pushCounting = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            p.pushAnalyserSample ((float) ++counter);
    };

    pushCounting (frameSize + 1); // frame 1 holds samples 1 ... 2048
    ASSERT_TRUE (p.analyserFrameReady.load());

    pushCounting (2 * frameSize); // two more full queues come and go while frame 1 is pending
    EXPECT_TRUE (p.analyserFrameReady.load());
    EXPECT_EQ (p.analyserFifoIndex, 1);
    EXPECT_EQ (p.analyserFifo[0], (float) counter);

    for (int i = 0; i < frameSize; ++i)
        ASSERT_EQ (p.analyserFrame[(size_t) i], (float) (i + 1)) << "element " << i;

    // The editor takes frame 1, leaving the FFT's output behind in the buffer.
    p.computeAnalyserLevels();
    std::fill (p.analyserFrame.begin() + frameSize, p.analyserFrame.end(), 3.0f);
    p.analyserFrameReady.store (false);

    const auto firstOfNextQueue = counter;
    pushCounting (frameSize - 1);
    EXPECT_FALSE (p.analyserFrameReady.load());
    pushCounting (1);
    ASSERT_TRUE (p.analyserFrameReady.load());
    EXPECT_EQ (p.analyserFifoIndex, 1);

    for (int i = 0; i < frameSize; ++i)
        ASSERT_EQ (p.analyserFrame[(size_t) i], (float) (firstOfNextQueue + i)) << "element " << i;

    for (int i = frameSize; i < 2 * frameSize; ++i)
        ASSERT_EQ (p.analyserFrame[(size_t) i], 0.0f) << "element " << i;
}

//==============================================================================
TEST (AnalyserLevels, SilenceGivesZeroEverywhere)
{
    const auto levels = levelsOf (std::vector<float> ((size_t) frameSize, 0.0f));
    EXPECT_TRUE (std::all_of (levels.begin(), levels.end(), [] (float l) { return l == 0.0f; }));
}

// A cosine at the centre of bin 8, the bin that points 0 ... 12 read: a full-scale one
// lands about 6 dB below the reference; the ends of the scale saturate.
TEST (AnalyserLevels, MapsTheMagnitudeOfTheBinReadOntoTheDecibelScale)
{
    const struct { double amplitude; double expected; double tolerance; } cases[] = {
        { 1.0,   0.9398, 0.001 }, // magnitude about 1024
        { 2.0,   1.0,    0.001 }, // about 2048: the reference itself
        { 8.0,   1.0,    0.0 },   // four times the reference: clamped
        { 0.01,  0.5398, 0.001 }, // about 10.2: 46 dB down
        { 1e-5,  0.0,    0.0 },   // about 0.01: more than 100 dB down
    };

    for (const auto& c : cases)
    {
        const auto frame = cosineAtBin (8.0, c.amplitude);
        const auto levels = levelsOf (frame);
        const auto reference = levelForMagnitude (windowedMagnitudes (frame, 9)[8]);

        EXPECT_NEAR (reference, c.expected, c.tolerance + 0.001) << "amplitude " << c.amplitude;

        for (int i = 0; i <= 12; ++i)
            EXPECT_NEAR (levels[(size_t) i], c.expected, c.tolerance) << "amplitude " << c.amplitude << ", point " << i;
    }
}

// With noise every bin has a magnitude of its own, so the levels show which bin each
// point reads: the telling points against magnitudes worked out independently, and the
// runs of points that share a bin.
TEST (AnalyserLevels, PointsReadLogarithmicallySpacedBins)
{
    std::mt19937 random (20230517);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> frame ((size_t) frameSize);

    for (auto& sample : frame)
        sample = noise (random);

    const auto levels = levelsOf (frame);
    const auto magnitudes = windowedMagnitudes (frame, 826);

    const struct { int point, bin; } telling[] = {
        { 0, 8 },     { 12, 8 },    { 13, 9 },    { 24, 9 },    { 25, 10 },
        { 64, 14 },   { 128, 25 },  { 256, 81 },  { 275, 96 },  { 276, 97 },
        { 384, 260 }, { 448, 465 }, { 510, 816 }, { 511, 824 },
    };

    for (const auto& t : telling)
    {
        const auto level = levels[(size_t) t.point];
        EXPECT_NEAR (level, levelForMagnitude (magnitudes[(size_t) t.bin]), 1e-4) << "point " << t.point;

        // The neighbouring bins read differently, so the match above is not a coincidence.
        EXPECT_GT (std::abs (level - levelForMagnitude (magnitudes[(size_t) t.bin - 1])), 1e-3) << "point " << t.point;
        EXPECT_GT (std::abs (level - levelForMagnitude (magnitudes[(size_t) t.bin + 1])), 1e-3) << "point " << t.point;
    }

    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ (levels[(size_t) i], levels[0]) << "point " << i;

    for (int i = 14; i <= 24; ++i)
        EXPECT_EQ (levels[(size_t) i], levels[13]) << "point " << i;

    int sharedPairs = 0, lastSharedPoint = -1;

    for (int i = 0; i + 1 < numLevels; ++i)
    {
        if (levels[(size_t) i] == levels[(size_t) i + 1])
        {
            ++sharedPairs;
            lastSharedPoint = i + 1;
        }
    }

    EXPECT_EQ (sharedPairs, 187);
    EXPECT_EQ (lastSharedPoint, 275);

    for (auto level : levels)
        ASSERT_TRUE (level >= 0.0f && level <= 1.0f) << level;
}
