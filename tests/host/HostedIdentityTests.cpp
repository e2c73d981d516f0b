/*
 * Checks what the built VST3 declares about itself once loaded: its description, MIDI, latency and
 * tail, its program list read through the VST3 unit interface, which bus layouts it accepts, and
 * its parameters with their default texts. Each test gets a fresh instance from the fixture and
 * reads it without any audio running.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace
{
    // Loads a new instance for every test at 44100 Hz with 512-sample blocks and never calls
    // prepareToPlay, so each check sees the plug-in as a host sees it straight after loading. A
    // failed load is a fatal failure in SetUp, and the test body then does not run.
    struct HostedPlugin : ::testing::Test
    {
        void SetUp() override
        {
            plugin = PluginHost::load (TESSAPHONE_VST3_BUNDLE, 44100.0, 512, error);
            ASSERT_NE (plugin, nullptr) << error;
        }

        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}

TEST_F (HostedPlugin, DeclaresItsIdentity)
{
    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Tessaphone");
    EXPECT_EQ (description.manufacturerName, "Ruvel Audio");
    EXPECT_EQ (description.version, "2.5.0");
    EXPECT_EQ (description.category, "Fx|Dynamics");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin->hasEditor());
}

// The framework's host counts programs only through a program-change parameter,
// which a plug-in with a single program does not have; ask the plug-in's unit
// information directly, as a DAW's preset browser does.
TEST_F (HostedPlugin, OffersOneUnnamedProgram)
{
    auto* component = PluginHost::vst3Component (*plugin);
    ASSERT_NE (component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful queryInterface hands back a counted reference, which the release at the end of
    // the test gives up.
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);

    Steinberg::Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitCount(), 1);
    ASSERT_EQ (units->getUnitInfo (0, unit), Steinberg::kResultOk);
    // The unit's name is a fixed array of 16-bit characters, so it is read as UTF-16 text before
    // it is compared.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((juce::CharPointer_UTF16::CharType*) unit.name)), "Root Unit");

    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListCount(), 1);
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((juce::CharPointer_UTF16::CharType*) list.name)), "Factory Presets");

    Steinberg::Vst::String128 name {};
    // The program is looked up by the list's id, not by the list's index; an empty name shows up
    // as a zero in the first character.
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (name[0], 0);

    units->release();
}

TEST_F (HostedPlugin, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    // Each case builds a layout with one input bus and one output bus; only mono to mono and
    // stereo to stereo are expected to pass.
    const struct { Set in, out; bool accepted; } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (HostedPlugin, PublishesSixParametersAndTheWrapperBypass)
{
    const struct { const char* name; const char* defaultText; } expected[] = {
        { "FilterGain", "15.00" }, { "Dry/Wet", "50.00" }, { "FilterQ", "10.00" },
        { "Gain", "0.00" },        { "Reverb", "Off" },    { "BackColor", "Vibrato" },
    };

    const auto& parameters = plugin->getParameters();
    // Seven in all: the plug-in's six in the order listed above, then the wrapper's Bypass last.
    // The loop checks them by index, so a change of order fails here.
    ASSERT_EQ (parameters.size(), 7);

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (64), expected[i].name);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), expected[i].defaultText) << expected[i].name;
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }

    EXPECT_EQ (parameters[6]->getName (64), "Bypass");
}
