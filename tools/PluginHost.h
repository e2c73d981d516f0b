#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/*  Loads the built Tessaphone.vst3 through the framework's VST3 hosting, the way a
    DAW does, and drives it: the offline renderer and the host tests share it.
    Call everything on the message thread, except render, which stands for the
    host's audio thread. */
class PluginHost final
{
public:
    /** Scans the bundle and creates one instance; null with the reason in error. */
    static std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundlePath,
                                                            double sampleRate, int blockSize,
                                                            juce::String& error);

    /** The plug-in's VST3 component, for what the framework's hosting does not reach:
        unit information, or activation from a thread of the host's choosing. */
    static Steinberg::Vst::IComponent* vst3Component (juce::AudioPluginInstance&);

    /** Finds a parameter by the name the host shows; null when there is none. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioProcessor&, const juce::String& name);

    /** Sets a parameter from the text a user would type into the host ("16.5", "On",
        "Arpeggio"); false when there is no such parameter. */
    static bool setParameterText (juce::AudioProcessor&, const juce::String& name, const juce::String& text);

    /** Runs the buffer through the plug-in in place, in blocks of at most blockSize. */
    static void render (juce::AudioProcessor&, juce::AudioBuffer<float>& buffer, int blockSize);
};
