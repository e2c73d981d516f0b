#include "PluginAudioProcessor.h"
#include "PluginAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// One full paint of the 580 x 520 editor into an image, children included, as the
// timer asks for it about thirty times a second while audio runs. The spectrum is live:
// the levels alternate between two uneven curves, so that every paint moves the
// display (rises, falls and gap filling) the way a running analyser does.
static void EditorFullPaint (benchmark::State& state)
{
    PluginAudioProcessor processor;
    processor.stopTimer();

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    juce::Image canvas (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    const auto levelsFor = [] (int frame, int i)
    {
        const auto x = (float) i;
        const auto shift = (float) frame * 0.7f;
        return juce::jlimit (0.0f, 1.0f, 0.45f + 0.25f * std::sin (x * 0.031f + shift)
                                              + 0.12f * std::sin (x * 0.53f - shift)
                                              - 0.0006f * x);
    };

    int frame = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < PluginAudioProcessor::numAnalyserLevels; ++i)
            processor.analyserLevels[(size_t) i].store (levelsFor (frame & 1, i), std::memory_order_relaxed);

        juce::Graphics g (canvas);
        editor->paintEntireComponent (g, false);
        ++frame;
    }

    benchmark::DoNotOptimize (canvas.getPixelAt (300, 200));
}

BENCHMARK (EditorFullPaint)->Unit (benchmark::kMillisecond);
