#include "PluginHost.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

// The state as a VST3 host keeps it: the framework's host stores the component's and the
// edit controller's streams (the plug-in's block plus the wrapper's trailer) in a block
// of its own, so these tests go through the VST3 wrapper on the plug-in's side.
namespace
{
    const char* const names[] = { "FilterGain", "Dry/Wet", "FilterQ", "Gain", "Reverb", "BackColor" };
    using Texts = std::array<juce::String, 6>;

    struct HostedState : ::testing::Test
    {
        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::String error;
            auto instance = PluginHost::load (TESSAPHONE_VST3_BUNDLE, 44100.0, 512, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        static Texts texts (juce::AudioProcessor& plugin)
        {
            Texts result;

            for (size_t i = 0; i < result.size(); ++i)
                result[i] = PluginHost::findParameter (plugin, names[i])->getCurrentValueAsText();

            return result;
        }

        static juce::MemoryBlock save (juce::AudioProcessor& plugin)
        {
            juce::MemoryBlock block;
            plugin.getStateInformation (block);
            return block;
        }

        // Rebuilds a host block with the component's stream changed by edit.
        static juce::MemoryBlock withComponentStream (const juce::MemoryBlock& hostBlock,
                                                      const std::function<void (juce::MemoryBlock&)>& edit)
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
            auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;

            if (component == nullptr)
            {
                ADD_FAILURE() << "no component stream in the host's block";
                return {};
            }

            juce::MemoryBlock stream;
            stream.fromBase64Encoding (component->getAllSubText());
            edit (stream);

            component->deleteAllChildElements();
            component->addTextElement (stream.toBase64Encoding());

            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
            return result;
        }

        const Texts changed { "16.50", "25.00", "12.34", "-6.50", "On", "Arpeggio" };
    };
}

TEST_F (HostedState, ChangedParametersComeBackInAFreshInstance)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (size_t i = 0; i < changed.size(); ++i)
        ASSERT_TRUE (PluginHost::setParameterText (*plugin, names[i], changed[i])) << names[i];

    ASSERT_EQ (texts (*plugin), changed);
    const auto block = save (*plugin);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (texts (*restored), changed);

    restored->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (texts (*restored), changed);

    // The restored instance saves what it was given.
    EXPECT_EQ (save (*restored), block);
}

TEST_F (HostedState, DamagedHostBlocksChangeNothing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (size_t i = 0; i < changed.size(); ++i)
        PluginHost::setParameterText (*plugin, names[i], changed[i]);

    const auto good = save (*plugin);

    // Blocks from the other instance's defaults: accepting any of them would show.
    auto source = load();
    ASSERT_NE (source, nullptr);
    const auto other = save (*source);

    struct Case { juce::String what; juce::MemoryBlock block; };
    std::vector<Case> cases;

    for (auto size : { (size_t) 0, (size_t) 9, other.getSize() / 3, other.getSize() / 2 })
        cases.push_back ({ "host block cut to " + juce::String ((int) size) + " bytes",
                           juce::MemoryBlock (other.getData(), size) });

    const auto cutStream = [&] (size_t keep)
    {
        return withComponentStream (other, [keep] (juce::MemoryBlock& s) { s.setSize (juce::jmin (keep, s.getSize())); });
    };

    // Cuts that leave the document unreadable; the framework's reader takes a block
    // without its final zero, or with a close tag cut short, as whole.
    for (auto keep : { 0, 8, 9, 40, 120, 200 })
        cases.push_back ({ "component stream cut to " + juce::String (keep) + " bytes", cutStream ((size_t) keep) });

    const auto flip = [&] (size_t offset, juce::uint8 mask)
    {
        return withComponentStream (other, [=] (juce::MemoryBlock& s)
        {
            if (offset < s.getSize())
                s[offset] = (char) (s[offset] ^ mask);
        });
    };

    cases.push_back ({ "magic damaged", flip (0, 0x01) });
    cases.push_back ({ "length field with the top bit", flip (7, 0x80) });
    cases.push_back ({ "root tag renamed", flip (48, 'P' ^ 'X') });
    cases.push_back ({ "component stream of garbage", withComponentStream (other, [] (juce::MemoryBlock& s)
    {
        std::mt19937 random (7);

        for (size_t i = 0; i < s.getSize(); ++i)
            s[i] = (char) random();
    }) });

    for (const auto& c : cases)
    {
        plugin->setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (texts (*plugin), changed) << c.what;
        EXPECT_EQ (save (*plugin), good) << c.what;
    }

    // The instance still works: it renders and takes a good block.
    juce::AudioBuffer<float> buffer (2, 2048);
    buffer.clear();
    plugin->prepareToPlay (44100.0, 512);
    PluginHost::render (*plugin, buffer, 512);
    plugin->releaseResources();

    plugin->setStateInformation (other.getData(), (int) other.getSize());
    EXPECT_EQ (texts (*plugin), texts (*source));
}
