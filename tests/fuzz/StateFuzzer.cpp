// Feeds arbitrary bytes to setStateInformation, the way a host hands back whatever its
// project file holds. Beyond the sanitizers' own findings, every input must leave the
// parameters in range and on their grid, and the state must still save and restore
// to the same bytes.

#include "PluginAudioProcessor.h"
#include "StateTextGuard.h"
#include "support/XmlTreeDepth.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace
{
    struct Harness
    {
        Harness()
        {
            processor->getStateInformation (freshState);
        }

        // The processor needs the framework's message manager for its timer. Building
        // one processor per input would spend most of the run in the constructor, so one
        // is reused: it is brought back to the fresh state after every input, which the
        // checks below confirm, and it is destroyed at exit before the leak check.
        juce::ScopedJuceInitialiser_GUI framework;
        std::unique_ptr<PluginAudioProcessor> processor = std::make_unique<PluginAudioProcessor>();
        juce::MemoryBlock freshState;
    };

    Harness& harness()
    {
        static Harness h;
        return h;
    }

    void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "state fuzzer: %s\n", what);
            std::abort();
        }
    }

    void checkParameters (PluginAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            check (ranged != nullptr, "a parameter without a range");

            const auto plain = p.parameterState.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();

            check (std::isfinite (plain), "a parameter value that is not finite");
            check (plain >= range.start && plain <= range.end, "a parameter value out of range");
            check (range.snapToLegalValue (plain) == plain, "a parameter value off its step grid");
        }
    }

    juce::MemoryBlock save (PluginAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // The guard counts the nesting by walking the text as the reader will; whatever the
    // reader builds from a text that the guard lets through must nest no deeper.
    void checkNestingCount (const char* text, int size)
    {
        if (! StateTextGuard::isSafeToParse (text, size))
            return;

        const auto counted = StateTextGuard::nestingDepth (text, size, StateTextGuard::maxNestingDepth);

        if (const auto xml = juce::parseXML (juce::String::fromUTF8 (text, size)))
            check (xmlTreeDepth (*xml) <= counted, "the reader nests deeper than the guard counted");
    }

    juce::String textOf (const juce::MemoryBlock& block)
    {
        return block.getSize() < 9 ? juce::String()
                                   : juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = harness();
    auto& p = *h.processor;

    p.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    checkParameters (p);

    if (size > 8)
        checkNestingCount (reinterpret_cast<const char*> (data) + 8, (int) juce::jmin (size - 8, (std::size_t) 1 << 20));

    // Whatever was accepted must survive a save and a restore unchanged.
    const auto saved = save (p);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto resaved = save (p);

    if (resaved != saved)
        std::fprintf (stderr, "saved:   %s\nresaved: %s\n", textOf (saved).toRawUTF8(), textOf (resaved).toRawUTF8());

    check (resaved == saved, "a saved state that does not restore to the same bytes");

    // Every input is followed by the fresh state, so no input sees what an earlier one
    // left behind, and nothing that an input brought in can stay.
    p.setStateInformation (h.freshState.getData(), (int) h.freshState.getSize());
    check (save (p) == h.freshState, "the fresh state does not restore exactly");

    return 0;
}
