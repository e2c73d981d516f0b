#include "PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

// The whole plug-in against a model worked out here in double precision: sines on and
// between the semitones must come out with the steady-state gain of
//     switch off: y = o * ((1 - W) x + W m (x - H x))
//     switch on:  y = o * ((1 - W) x + W m H x)
// where H is the product of the run stages' cookbook peaking responses.

namespace
{
    constexpr double pi = 3.14159265358979323846;

    struct Setting
    {
        double filterGain, filterQ, dryWet, gain;
        bool reverb;
    };

    std::complex<double> peakingResponse (double rate, double centre, double q, double gainDb, double frequency)
    {
        const auto A = std::pow (10.0, gainDb / 40.0);
        const auto omega = 2.0 * pi * centre / rate;
        const auto alpha = std::sin (omega) / (2.0 * q);
        const auto z1 = std::polar (1.0, -2.0 * pi * frequency / rate);
        const auto c = -2.0 * std::cos (omega);
        return (1.0 + alpha * A + c * z1 + (1.0 - alpha * A) * z1 * z1)
             / (1.0 + alpha / A + c * z1 + (1.0 - alpha / A) * z1 * z1);
    }

    double modelGain (const Setting& s, double rate, double frequency)
    {
        std::complex<double> H = 1.0;

        for (int n = s.reverb ? 60 : 48; n < 112; ++n)
        {
            const auto centre = 27.5 * std::pow (2.0, n / 12.0);
            const auto gainDb = s.reverb ? s.filterGain * std::min (n, 72) / 72.0 : -s.filterGain;
            H *= peakingResponse (rate, centre, s.filterQ * 10.0, gainDb, frequency);
        }

        const auto makeUpDb = s.reverb ? s.filterQ * s.filterGain / 30.0 - s.filterGain
                                       : 13.0 - s.filterGain / 2.0 + s.filterQ / 4.0;
        const auto m = std::pow (10.0, makeUpDb / 20.0);
        const auto o = std::pow (10.0, s.gain / 20.0);
        const auto W = s.dryWet / 100.0;
        const auto wet = s.reverb ? m * H : m * (1.0 - H);
        return std::abs (o * ((1.0 - W) + W * wet));
    }

    // Least-squares amplitude of a sine of known frequency over the given samples.
    double amplitudeAt (const float* x, int start, int length, double omega)
    {
        double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
        for (int i = start; i < start + length; ++i)
        {
            const auto s = std::sin (omega * i), c = std::cos (omega * i);
            ss += s * s; cc += c * c; sc += s * c;
            xs += x[i] * s; xc += x[i] * c;
        }
        const auto det = ss * cc - sc * sc;
        const auto a = (xs * cc - xc * sc) / det;
        const auto b = (xc * ss - xs * sc) / det;
        return std::hypot (a, b);
    }

    double measuredGain (const Setting& s, double rate, double frequency)
    {
        PluginAudioProcessor p;
        p.topValueParam->store ((float) s.filterGain);
        p.lowValueParam->store ((float) s.filterQ);
        p.midValueParam->store ((float) s.dryWet);
        p.gainParam->store ((float) s.gain);
        p.reverbParam->store (s.reverb ? 1.0f : 0.0f);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        p.setBusesLayout (layout);
        p.setRateAndBufferSizeDetails (rate, 512);
        p.prepareToPlay (rate, 512);

        // A Q of 100 at 440 Hz decays with a time constant of about 70 ms: after a
        // second the start-up transient is far below the measurement's resolution.
        const auto length = (int) rate + (int) (rate / 4);
        const auto omega = 2.0 * pi * frequency / rate;
        juce::AudioBuffer<float> signal (1, length);
        for (int i = 0; i < length; ++i)
            signal.setSample (0, i, (float) (0.5 * std::sin (omega * i)));

        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += 512)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 1, start, juce::jmin (512, length - start));
            p.processBlock (block, midi);
        }

        const auto window = (int) (rate / 4);
        return amplitudeAt (signal.getReadPointer (0), length - window, window, omega) / 0.5;
    }
}

TEST (FrequencyResponse, WholePluginMatchesThePeakingBankModel)
{
    // Semitone numbers: on a note, between two notes, and below either mode's cascade.
    const double notes[] = { 40.0, 48.0, 50.5, 57.0, 60.0, 62.5, 69.0, 81.0, 90.5, 96.0, 108.0 };
    const Setting settings[] = { { 15.0, 10.0, 80.0, -2.0, false },
                                 { 15.0, 10.0, 80.0, -2.0, true },
                                 { 24.0, 10.0, 100.0, 0.0, false },
                                 { 9.0, 10.0, 60.0, 4.0, true } };

    for (const auto rate : { 44100.0, 96000.0 })
        for (const auto& s : settings)
            for (const auto note : notes)
            {
                const auto frequency = 27.5 * std::pow (2.0, note / 12.0);
                const auto expected = modelGain (s, rate, frequency);
                const auto measured = measuredGain (s, rate, frequency);

                EXPECT_NEAR (juce::Decibels::gainToDecibels (measured, -200.0),
                             juce::Decibels::gainToDecibels (expected, -200.0), 0.05)
                    << "rate " << rate << ", switch " << (s.reverb ? "on" : "off") << ", FilterGain " << s.filterGain
                    << ", Dry/Wet " << s.dryWet << ", " << frequency << " Hz (note " << note << ")";
            }
}
