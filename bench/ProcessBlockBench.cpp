#include "PluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <time.h>

// What one second of stereo audio costs on the audio thread, and how much of that is the
// resonator cascade itself. Each iteration runs one second of noise through processBlock
// in host-sized blocks, and the same second through the bare cascade (the run stages of
// a second, identically prepared processor, nothing else), timing the two separately.
//
// Counters:
//   realtime      seconds of audio processBlock handles per second of CPU
//   bareRealtime  the same for the bare cascade
//   overheadPct   what the rest of processBlock adds to the cascade, in percent

namespace
{
    void prepare (PluginAudioProcessor& p, double rate, int blockSize, bool reverb)
    {
        p.reverbParam->store (reverb ? 1.0f : 0.0f);
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }

    juce::AudioBuffer<float> oneSecondOfNoise (int rate)
    {
        juce::AudioBuffer<float> noise (2, rate);
        juce::Random random (42);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < rate; ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);
        return noise;
    }

    // CPU time of this thread: the counters are seconds of audio per second of CPU.
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    void runBareCascade (PluginAudioProcessor& p, juce::AudioBuffer<float>& block, bool reverb)
    {
        juce::dsp::AudioBlock<float> audio (block);
        const juce::dsp::ProcessContextReplacing<float> context (audio);

        for (auto n = reverb ? 60 : 48; n < PluginAudioProcessor::numNotes; ++n)
            p.resonators[(size_t) n].process (context);
    }

    void processBlockPerSecond (benchmark::State& state)
    {
        const auto rate = (int) state.range (0);
        const auto blockSize = (int) state.range (1);
        const auto reverb = state.range (2) != 0;

        PluginAudioProcessor full, bare;
        prepare (full, rate, blockSize, reverb);
        prepare (bare, rate, blockSize, reverb);

        const auto source = oneSecondOfNoise (rate);
        auto audio = source;
        juce::MidiBuffer midi;
        double fullTime = 0.0, bareTime = 0.0;

        // The cascade inside processBlock runs with denormals flushed: so does the bare one.
        const juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            audio.makeCopyOf (source, true);
            const auto fullStart = threadCpuSeconds();

            for (int start = 0; start < rate; start += blockSize)
            {
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, rate - start));
                const juce::ScopedLock sl (full.getCallbackLock()); // as the wrappers do
                full.processBlock (block, midi);
            }

            const auto fullEnd = threadCpuSeconds();
            benchmark::DoNotOptimize (audio.getReadPointer (0));

            audio.makeCopyOf (source, true);
            const auto bareStart = threadCpuSeconds();

            for (int start = 0; start < rate; start += blockSize)
            {
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, rate - start));
                const juce::ScopedLock sl (bare.getCallbackLock());
                runBareCascade (bare, block, reverb);
            }

            const auto bareEnd = threadCpuSeconds();
            benchmark::DoNotOptimize (audio.getReadPointer (0));

            fullTime += fullEnd - fullStart;
            bareTime += bareEnd - bareStart;
            state.SetIterationTime (fullEnd - fullStart);
        }

        const auto audioSeconds = (double) state.iterations();
        state.counters["realtime"] = audioSeconds / fullTime;
        state.counters["bareRealtime"] = audioSeconds / bareTime;
        state.counters["overheadPct"] = (fullTime / bareTime - 1.0) * 100.0;
        state.SetLabel (reverb ? "switch on, 52 stages" : "switch off, 64 stages");
    }

    void updateFilters (benchmark::State& state)
    {
        const auto force = state.range (0) != 0;
        PluginAudioProcessor p;
        prepare (p, 48000.0, 512, false);

        for (auto _ : state)
        {
            p.updateFilters (force);
            benchmark::ClobberMemory();
        }

        state.SetLabel (force ? "forced" : "unforced");
    }
}

BENCHMARK (processBlockPerSecond)
    ->ArgNames ({ "rate", "block", "reverb" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (updateFilters)->ArgNames ({ "force" })->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
