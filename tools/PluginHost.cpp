#include "PluginHost.h"

#include <dlfcn.h>

namespace
{
    /*  Keeps the bundle's module loaded until the process ends, as DAWs keep the plug-ins
        of a session. The framework loads and unloads the module once to scan it and again
        for every instance; unloading it also unloads the libraries that it brought in and
        this host does not link (libcurl and its TLS and Kerberos chain), and what their
        initialisers allocated then looks leaked to LeakSanitizer, under frames that can
        no longer be named. Loaded once more here, never to be closed, and marked
        RTLD_NODELETE, the module and its libraries stay; the framework's own loads of
        it just count up and down on top.
    */
    void keepModuleLoaded (const juce::String& bundlePath)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (bundlePath).getChildFile ("Contents"),
                                                                true, "*.so", juce::File::findFiles))
            [[maybe_unused]] auto* handle = ::dlopen (entry.getFile().getFullPathName().toRawUTF8(),
                                                      RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::String& bundlePath,
                                                             double sampleRate, int blockSize,
                                                             juce::String& error)
{
    keepModuleLoaded (bundlePath);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);

    if (types.isEmpty())
    {
        error = "no plug-in found in " + bundlePath;
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);

    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    return instance;
}

Steinberg::Vst::IComponent* PluginHost::vst3Component (juce::AudioPluginInstance& instance)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    instance.getExtensions (visitor);
    return visitor.component;
}

juce::AudioProcessorParameter* PluginHost::findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}

bool PluginHost::setParameterText (juce::AudioProcessor& processor, const juce::String& name, const juce::String& text)
{
    auto* parameter = findParameter (processor, name);

    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (parameter->getValueForText (text));
    return true;
}

void PluginHost::render (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (block, midi);
        midi.clear();
    }
}
