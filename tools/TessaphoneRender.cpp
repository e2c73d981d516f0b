/*
 * Parses the command line into Options, builds a fixed stereo test signal, loads the bundle
 * through PluginHost and sets parameters from their host text. It then processes the signal in
 * place block by block, checks it for non-finite samples and writes it to a WAV file. Parsing must
 * finish before anything is loaded, and the plug-in is prepared before any parameter is set or
 * audio is rendered. The process exits with 0 on success or after --help, 1 when rendering or
 * writing fails, and 2 when the arguments are rejected.
 */
#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>

// Offline renderer: loads a Tessaphone.vst3 the way a DAW does, sets its parameters by
// the names the host shows, and writes what it makes of a generated stereo test signal
// into a WAV file. Needs nothing outside the repository: the signal is made here.
//
//   TessaphoneRender --out demo-cut.wav [--bundle PATH] [--seconds 4] [--rate 48000]
//                    [--block 512] [--bits 24|32] [--set Name=Text]...

namespace
{
    // Printed to stdout for --help and to stderr after an argument error.
    const char* const usage =
        "usage: TessaphoneRender --out FILE.wav [--bundle PATH] [--seconds 4] [--rate 48000]\n"
        "                        [--block 512] [--bits 24|32] [--set Name=Text]...\n"
        "  --bundle   the VST3 bundle to load (default: the one this build made)\n"
        "  --bits     24 for integer samples, 32 for float (default 24)\n"
        "  --set      a parameter by its host name, e.g. --set FilterGain=20 --set Reverb=On\n"
        "             (FilterGain, Dry/Wet, FilterQ, Gain, Reverb, BackColor)\n";

    struct Options
    {
        juce::File out;
        // The default comes from a build-time macro, so an unchanged build renders the bundle it
        // just made.
        juce::String bundle { TESSAPHONE_VST3_BUNDLE };
        double seconds = 4.0, rate = 48000.0;
        int block = 512, bits = 24;
        // Each entry is kept as raw "Name=Text" and split only in render, after the plug-in is
        // prepared.
        juce::StringArray settings;
    };

    // Returns 1 so that render can report and exit in one statement; main discards this value and
    // returns 2 for argument errors.
    int fail (const juce::String& message)
    {
        std::cerr << "TessaphoneRender: " << message << "\n";
        return 1;
    }

    // Relative to the working directory; a leading ~ is the home folder, as in a shell.
    juce::File resolvePath (const juce::String& path)
    {
        // "~" alone takes substring (2) of a one-character string, which is empty, so it resolves
        // to the home folder itself; "~/out.wav" becomes out.wav in the home folder.
        if (path == "~" || path.startsWith ("~/"))
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (path.substring (2));

        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    bool parse (const juce::StringArray& args, Options& options, juce::String& error)
    {
        // Every option except --help consumes the following argument as its value, so "--out
        // --seconds" takes "--seconds" as the file name.
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& name = args[i];

            if (name == "--help" || name == "-h")
            {
                error = {};
                return false;
            }

            // A trailing option without a value is rejected here, before args[++i] would read past
            // the end.
            if (i + 1 >= args.size())
            {
                error = name + " needs a value";
                return false;
            }

            const auto value = args[++i];

            // Numeric values are not otherwise checked: "--rate abc" reads as 0 and is caught by
            // the range checks below.
            if (name == "--out")            options.out = resolvePath (value);
            else if (name == "--bundle")    options.bundle = resolvePath (value).getFullPathName();
            else if (name == "--seconds")   options.seconds = value.getDoubleValue();
            else if (name == "--rate")      options.rate = value.getDoubleValue();
            else if (name == "--block")     options.block = value.getIntValue();
            else if (name == "--bits")      options.bits = value.getIntValue();
            else if (name == "--set")       options.settings.add (value);
            else
            {
                error = "unknown option " + name;
                return false;
            }
        }

        // Only the first failing range check sets error; a default-constructed File means --out
        // never appeared.
        if (options.out == juce::File())                      error = "--out is required";
        else if (! (options.seconds > 0.0 && options.seconds <= 600.0)) error = "--seconds must lie in (0, 600]";
        else if (! (options.rate >= 8000.0 && options.rate <= 384000.0)) error = "--rate must lie in 8000 ... 384000";
        else if (options.block < 1 || options.block > 65536)  error = "--block must lie in 1 ... 65536";
        else if (options.bits != 24 && options.bits != 32)     error = "--bits must be 24 or 32";

        // This runs after the range checks, so a malformed --set replaces any message they set.
        for (const auto& setting : options.settings)
            if (! setting.containsChar ('='))
                error = "--set wants Name=Text, not " + setting;

        return error.isEmpty();
    }

    // Three equal parts: a chord with notes on and between the semitones, a logarithmic
    // sweep over the bank's range (the right channel a fifth above the left), and noise
    // bursts that show how the resonators ring on.
    juce::AudioBuffer<float> makeSignal (double rate, double seconds)
    {
        // For example, 48000 Hz for 4 s gives 192000 samples and parts of 64000; any remainder of
        // the division by 3 lengthens the noise part.
        const auto length = juce::jmax (1, (int) (rate * seconds));
        const auto part = juce::jmax (1, length / 3);
        const auto twoPi = juce::MathConstants<double>::twoPi;
        const double chord[] = { 220.0, 261.63, 329.63, 440.0, 698.46, 1234.5 };

        juce::AudioBuffer<float> signal (2, length);
        juce::Random random (1);
        // Sweep phases accumulate per sample, because sin (2π f t) with a changing f would jump in
        // phase.
        double sweepLeft = 0.0, sweepRight = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            double left = 0.0, right = 0.0;

            if (i < part)
            {
                // Ramps in and out over 10 ms, 480 samples at 48 kHz, so the chord starts and ends
                // without a click; the value is 0 at i = 0.
                const auto fade = juce::jmin (1.0, juce::jmin (i, part - i) / (0.01 * rate));
                for (size_t k = 0; k < std::size (chord); ++k)
                {
                    // Even-indexed notes go fully left and half right, odd ones the reverse; each
                    // channel peaks at most 0.07 × (3 + 1.5) = 0.315.
                    const auto s = 0.07 * fade * std::sin (twoPi * chord[k] * t);
                    (k % 2 == 0 ? left : right) += s;
                    (k % 2 == 0 ? right : left) += 0.5 * s;
                }
            }
            else if (i < 2 * part)
            {
                const auto position = (double) (i - part) / part;
                // Exponential in position: 50 Hz at the start, 50 × √320 ≈ 894 Hz halfway, 16 kHz
                // at the end.
                const auto frequency = 50.0 * std::pow (16000.0 / 50.0, position);
                sweepLeft += twoPi * frequency / rate;
                // The right channel's fifth is capped at 0.45 × rate; at 48 kHz, 16 kHz × 1.5 = 24
                // kHz becomes 21.6 kHz.
                sweepRight += twoPi * juce::jmin (frequency * 1.5, rate * 0.45) / rate;
                left = 0.25 * std::sin (sweepLeft);
                right = 0.25 * std::sin (sweepRight);
            }
            else
            {
                // Bursts last 80 ms out of every 0.5 s of absolute time, not time since the part
                // began; the generator seeded with 1 makes the noise repeat from run to run.
                const auto inBurst = std::fmod (t, 0.5) < 0.08;
                if (inBurst)
                {
                    left = 0.3 * (random.nextDouble() * 2.0 - 1.0);
                    right = 0.3 * (random.nextDouble() * 2.0 - 1.0);
                }
            }

            signal.setSample (0, i, (float) left);
            signal.setSample (1, i, (float) right);
        }

        return signal;
    }

    int render (const Options& options)
    {
        juce::String error;
        auto plugin = PluginHost::load (options.bundle, options.rate, options.block, error);

        if (plugin == nullptr)
            return fail ("cannot load " + options.bundle + ": " + error);

        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());

        // The layout must be set before prepareToPlay so that the plug-in prepares for two
        // channels.
        if (! plugin->setBusesLayout (stereo))
            return fail ("the plug-in does not accept a stereo layout");

        plugin->prepareToPlay (options.rate, options.block);

        for (const auto& setting : options.settings)
        {
            const auto name = setting.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();

            if (! PluginHost::setParameterText (*plugin, name, text))
            {
                juce::StringArray names;
                for (auto* parameter : plugin->getParameters())
                    names.add (parameter->getName (64));
                return fail ("no parameter named \"" + name + "\"; there are: " + names.joinIntoString (", "));
            }

            // findParameter cannot return null here, because setParameterText has just found the
            // same name; the echo shows how the plug-in read the text.
            std::cout << name << " = " << PluginHost::findParameter (*plugin, name)->getCurrentValueAsText() << "\n";
        }

        auto audio = makeSignal (options.rate, options.seconds);
        PluginHost::render (*plugin, audio, options.block);
        plugin->releaseResources();

        // Checked before anything is written, so a NaN or infinity never reaches the file; only
        // the sample index is reported.
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (c, i)))
                    return fail ("the plug-in produced a non-finite sample at " + juce::String (i));

        // Measured before writing, since the 24-bit writer clips what exceeds full scale.
        const auto peak = juce::jmax (audio.getMagnitude (0, 0, audio.getNumSamples()),
                                      audio.getMagnitude (1, 0, audio.getNumSamples()));

        options.out.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file, so the old one is removed first.
        options.out.deleteFile();
        auto stream = options.out.createOutputStream();

        if (stream == nullptr)
            return fail ("cannot write " + options.out.getFullPathName());

        juce::WavAudioFormat wav;
        // If this returns null, the stream has not been taken over and the unique_ptr still
        // deletes it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), options.rate, 2,
                                                                               options.bits, {}, 0));
        if (writer == nullptr)
            return fail ("cannot create a WAV writer for " + options.out.getFullPathName());

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return fail ("writing " + options.out.getFullPathName() + " failed");

        // Destroying the writer finishes the file before the summary claims it was written.
        writer.reset();

        std::cout << "wrote " << options.out.getFullPathName() << ": " << audio.getNumSamples() << " samples, "
                  << options.rate << " Hz, " << options.bits << "-bit, peak "
                  << juce::Decibels::toString (juce::Decibels::gainToDecibels (peak)) << "\n";

        if (peak > 1.0f && options.bits == 24)
            std::cout << "note: the output exceeds full scale and is clipped in the 24-bit file; use --bits 32 to keep it\n";

        return 0;
    }
}

int main (int argc, char** argv)
{
    // Starts the framework's message system, which hosting plug-ins relies on, for the lifetime of
    // main.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    juce::String error;

    if (! parse (args, options, error))
    {
        // parse returns false with an empty error only for --help.
        if (error.isEmpty()) // --help
        {
            std::cout << usage;
            return 0;
        }

        fail (error);
        std::cerr << usage;
        return 2;
    }

    return render (options);
}
