#include "PluginHost.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <iterator>
#include <thread>

// Xlib last: its macros (None, Bool, Status, ...) would clash with the framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // The plug-in draws into its own X window, embedded in the host's: a component
    // snapshot on the host's side sees none of it, so the screen is read back instead.
    // Xlib is reached through the same shared library that the framework loads.
    juce::Image captureWindow (juce::ComponentPeer& peer, int width, int height)
    {
        auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (xlib == nullptr)
            return {};

        const auto openDisplay = reinterpret_cast<Display* (*) (const char*)> (dlsym (xlib, "XOpenDisplay"));
        const auto closeDisplay = reinterpret_cast<int (*) (Display*)> (dlsym (xlib, "XCloseDisplay"));
        const auto getImage = reinterpret_cast<XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int,
                                                            unsigned long, int)> (dlsym (xlib, "XGetImage"));
        juce::Image result;

        if (openDisplay != nullptr && closeDisplay != nullptr && getImage != nullptr)
        {
            if (auto* display = openDisplay (nullptr))
            {
                const auto window = (Window) (juce::pointer_sized_uint) peer.getNativeHandle();

                if (auto* xImage = getImage (display, window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap))
                {
                    result = juce::Image (juce::Image::RGB, width, height, false);

                    const auto channel = [] (unsigned long pixel, unsigned long mask)
                    {
                        if (mask == 0)
                            return (juce::uint8) 0;

                        int shift = 0;

                        while (((mask >> shift) & 1) == 0)
                            ++shift;

                        return (juce::uint8) (((pixel & mask) >> shift) * 255 / (mask >> shift));
                    };

                    for (int y = 0; y < height; ++y)
                    {
                        for (int x = 0; x < width; ++x)
                        {
                            const auto pixel = xImage->f.get_pixel (xImage, x, y);
                            result.setPixelAt (x, y, juce::Colour (channel (pixel, xImage->red_mask),
                                                                   channel (pixel, xImage->green_mask),
                                                                   channel (pixel, xImage->blue_mask)));
                        }
                    }

                    xImage->f.destroy_image (xImage);
                }

                closeDisplay (display);
            }
        }

        dlclose (xlib);
        return result;
    }

    // A framework that runs inside another program leaves X error handling to that
    // program, and Xlib's default handler ends the process on the first error (such as
    // a window-manager property looked up on a server without a window manager, as
    // under Xvfb). Hosts install a handler that logs and carries on; so does this one.
    void installLenientXErrorHandler()
    {
        using Handler = int (*) (Display*, XErrorEvent*);

        if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
        {
            if (const auto setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (xlib, "XSetErrorHandler")))
                setHandler ([] (Display*, XErrorEvent*) { return 0; });

            // The library stays loaded: the framework holds it too, and the handler lives in it.
        }
    }

    // Stands for the host's audio thread: a stereo sine, block after block, at about
    // the pace of real time.
    class SineThread
    {
    public:
        explicit SineThread (juce::AudioProcessor& p) : processor (p), thread ([this] { run(); }) {}

        ~SineThread()
        {
            running = false;
            thread.join();
        }

        int blocksProcessed() const { return blocks.load(); }

    private:
        void run()
        {
            constexpr int blockSize = 512;
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const auto increment = juce::MathConstants<double>::twoPi * 1000.0 / 44100.0;

            while (running)
            {
                for (int n = 0; n < blockSize; ++n)
                {
                    const auto sample = (float) (0.5 * std::sin (phase));
                    phase += increment;
                    buffer.setSample (0, n, sample);
                    buffer.setSample (1, n, sample);
                }

                processor.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        juce::AudioProcessor& processor;
        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    struct HostedEditor : ::testing::Test
    {
        void SetUp() override
        {
            installLenientXErrorHandler();
            plugin = PluginHost::load (TESSAPHONE_VST3_BUNDLE, 44100.0, 512, error);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->prepareToPlay (44100.0, 512);
        }

        void TearDown() override
        {
            if (plugin != nullptr)
                plugin->releaseResources();
        }

        std::unique_ptr<juce::AudioProcessorEditor> openWindow()
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

            if (editor != nullptr)
            {
                editor->setTopLeftPosition (20, 20);
                editor->setVisible (true);
                editor->addToDesktop (0);
            }

            return editor;
        }

        static void closeWindow (std::unique_ptr<juce::AudioProcessorEditor>& editor)
        {
            editor->removeFromDesktop();
            editor.reset();
        }

        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}

TEST_F (HostedEditor, ShowsTheLiveSpectrumWhileAudioRuns)
{
    SineThread audio (*plugin);

    auto editor = openWindow();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 580);
    EXPECT_EQ (editor->getHeight(), 520);

    // The default theme draws its background in steel blue and the curve in black; a
    // near-black pixel well above the baseline (y 290) inside the panel is the curve.
    const auto curvePixelsIn = [] (const juce::Image& shot)
    {
        int count = 0;

        for (int y = 12; y < 286; ++y)
            for (int x = 36; x < 544; ++x)
                if (const auto c = shot.getPixelAt (x, y); c.getRed() < 50 && c.getGreen() < 50 && c.getBlue() < 50)
                    ++count;

        return count;
    };

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // A second of audio, then longer only while a loaded machine has not drawn it yet.
    pumpMessages (1000);
    auto shot = captureWindow (*peer, editor->getWidth(), editor->getHeight());

    for (int waited = 0; waited < 15000 && shot.isValid()
                         && (shot.getPixelAt (5, 200) != juce::Colours::steelblue || curvePixelsIn (shot) <= 100);
         waited += 250)
    {
        pumpMessages (250);
        shot = captureWindow (*peer, editor->getWidth(), editor->getHeight());
    }

    EXPECT_GT (audio.blocksProcessed(), 20);
    ASSERT_TRUE (shot.isValid());

    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getSiblingFile ("HostedEditor.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    EXPECT_EQ (shot.getPixelAt (5, 200), juce::Colours::steelblue) << "window not drawn; see " << file.getFullPathName();
    EXPECT_GT (curvePixelsIn (shot), 100) << "see " << file.getFullPathName();

    closeWindow (editor);
}

// Run under AddressSanitizer in CI: each opening builds the whole window inside the
// module while the audio thread keeps feeding the analyser.
TEST_F (HostedEditor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    SineThread audio (*plugin);

    for (int i = 0; i < 20; ++i)
    {
        auto editor = openWindow();
        ASSERT_NE (editor, nullptr) << i;
        pumpMessages (60);
        closeWindow (editor);
        pumpMessages (10);
    }

    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}

// A host that activates the plug-in on a thread of its own, as hosts without the
// framework do: setupProcessing and setActive come from that thread, a few blocks of a
// sine run in between, while the editor is open, the knobs and the switch move on the
// message thread and the processor's one-second timer fires. The framework's own
// prepareToPlay would take the host's message-manager lock and so keep the message thread
// still while it activates; here the plug-in is activated through its VST3 interfaces.
// Run under AddressSanitizer in CI.
TEST_F (HostedEditor, ActivationOnAnotherThreadWhileKnobsMove)
{
    auto* component = PluginHost::vst3Component (*plugin);
    ASSERT_NE (component, nullptr);

    Steinberg::Vst::IAudioProcessor* vstProcessor = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &vstProcessor),
               Steinberg::kResultOk);

    auto editor = openWindow();
    ASSERT_NE (editor, nullptr);
    pumpMessages (50);

    std::atomic<bool> stop { false };
    std::atomic<int> activations { 0 };
    std::atomic<bool> allFinite { true };

    std::thread host ([&]
    {
        const auto activate = [&] (double rate, int maxBlock, bool on)
        {
            if (! on)
            {
                vstProcessor->setProcessing (false);
                component->setActive (false);
                return;
            }

            Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maxBlock, rate };
            vstProcessor->setupProcessing (setup);
            component->setActive (true);
            vstProcessor->setProcessing (true);
        };

        const struct { double rate; int maxBlock; } settings[] = {
            { 48000.0, 256 }, { 96000.0, 64 }, { 44100.0, 512 }, { 22050.0, 128 }, { 192000.0, 512 },
        };

        juce::AudioBuffer<float> storage (2, 512);
        double phase = 0.0;

        activate (0.0, 0, false); // the fixture activated it on the message thread

        for (int i = 0; ! stop.load(); ++i)
        {
            const auto& s = settings[i % (int) std::size (settings)];
            activate (s.rate, s.maxBlock, true);

            for (int b = 0; b < 3; ++b)
            {
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, s.maxBlock);

                for (int n = 0; n < s.maxBlock; ++n)
                {
                    const auto sample = (float) (0.5 * std::sin (phase));
                    phase += juce::MathConstants<double>::twoPi * 1000.0 / s.rate;
                    block.setSample (0, n, sample);
                    block.setSample (1, n, sample);
                }

                juce::MidiBuffer midi;
                plugin->processBlock (block, midi);

                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < s.maxBlock; ++n)
                        if (! std::isfinite (block.getSample (c, n)))
                            allFinite = false;
            }

            activate (0.0, 0, false);
            ++activations;
        }

        // Active again as the fixture left it, so that its release finds what it expects.
        activate (44100.0, 512, true);
    });

    // The message thread: knobs and the switch move, as automation reaches them, while
    // the editor's timer and the processor's timer run. At least a second and a half, so
    // that the processor's timer fires among the activations.
    auto* filterGain = PluginHost::findParameter (*plugin, "FilterGain");
    auto* filterQ = PluginHost::findParameter (*plugin, "FilterQ");
    auto* dryWet = PluginHost::findParameter (*plugin, "Dry/Wet");
    auto* reverb = PluginHost::findParameter (*plugin, "Reverb");
    ASSERT_TRUE (filterGain != nullptr && filterQ != nullptr && dryWet != nullptr && reverb != nullptr);

    juce::Random random (21);
    const auto start = juce::Time::getMillisecondCounter();

    for (int moves = 0; activations.load() < 400 || juce::Time::getMillisecondCounter() - start < 1500; ++moves)
    {
        filterGain->setValueNotifyingHost (random.nextFloat());
        filterQ->setValueNotifyingHost (random.nextFloat());
        dryWet->setValueNotifyingHost (random.nextFloat());

        if (moves % 8 == 0)
            reverb->setValueNotifyingHost (reverb->getValue() < 0.5f ? 1.0f : 0.0f);

        pumpMessages (2);
    }

    stop = true;
    host.join();
    vstProcessor->release();

    EXPECT_TRUE (allFinite.load());
    closeWindow (editor);
}
