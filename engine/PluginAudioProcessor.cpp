#include "PluginAudioProcessor.h"
#include "PluginAudioProcessorEditor.h"
#include "StateTextGuard.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr int analyserFifoSize = PluginAudioProcessor::fftSize;

    // The cascade starts at 440 Hz with the switch off and at 880 Hz with it on.
    constexpr int firstStageCut = 48;
    constexpr int firstStageBoost = 60;
    constexpr int notesWithRisingBoost = 72;

    bool switchIsOn (float rawValue) noexcept
    {
        return ! (rawValue < 0.5f); // 0.5 and above, and NaN, mean on
    }

    // The filters' Q is ten times this value; exactly zero would make the design
    // undefined, so it stands for the default. A NaN is passed on unchanged.
    float designableFilterQ (float rawValue) noexcept
    {
        return rawValue == 0.0f ? 10.0f : rawValue;
    }
}

//==============================================================================
PluginAudioProcessor::PluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    for (auto& level : analyserLevels)
        level.store (0.0f, std::memory_order_relaxed);

    topValueParam = parameterState.getRawParameterValue ("topValue");
    midValueParam = parameterState.getRawParameterValue ("midValue");
    lowValueParam = parameterState.getRawParameterValue ("lowValue");
    gainParam = parameterState.getRawParameterValue ("gain");
    reverbParam = parameterState.getRawParameterValue ("reverb");
    backColorParam = parameterState.getRawParameterValue ("backColor");

    colourIndex = (int) (backColorParam->load() + 1.0f);

    const auto ln2 = std::log (2.0f);

    for (int i = 0; i < numNotes; ++i)
    {
        const auto q = (float) i / 12.0f;
        const auto e = std::exp (q * ln2);
        noteFrequencies[(size_t) i] = e * 27.5f;
    }

    // Host automation of the filter parameters must reach the filters also while no
    // editor is open; see parameterChanged.
    for (auto* id : { "topValue", "lowValue", "reverb" })
        parameterState.addParameterListener (id, this);

    startTimer (1000);
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    stopTimer();

    for (auto* id : { "topValue", "lowValue", "reverb" })
        parameterState.removeParameterListener (id, this);
}

//==============================================================================
const juce::String PluginAudioProcessor::getName() const    { return "Tessaphone"; }
double PluginAudioProcessor::getTailLengthSeconds() const   { return 0.0; }
bool PluginAudioProcessor::acceptsMidi() const              { return false; }
bool PluginAudioProcessor::producesMidi() const             { return false; }
bool PluginAudioProcessor::isMidiEffect() const             { return false; }
bool PluginAudioProcessor::hasEditor() const                { return true; }
int PluginAudioProcessor::getNumPrograms()                  { return 1; }
int PluginAudioProcessor::getCurrentProgram()               { return 0; }
void PluginAudioProcessor::setCurrentProgram (int)          {}
const juce::String PluginAudioProcessor::getProgramName (int) { return {}; }
void PluginAudioProcessor::changeProgramName (int, const juce::String&) {}
void PluginAudioProcessor::releaseResources()               {}

juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    return new PluginAudioProcessorEditor (*this, parameterState);
}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet()
                                                          : layouts.outputBuses.getReference (0);

    if (mainOutput != juce::AudioChannelSet::mono() && mainOutput != juce::AudioChannelSet::stereo())
        return false;

    const auto mainInput = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet()
                                                        : layouts.inputBuses.getReference (0);

    return mainInput == mainOutput;
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout PluginAudioProcessor::createParameterLayout()
{
    const juce::StringArray themes { "Vibrato", "Crescendo", "Rhapsody", "Staccato", "Tremolo", "Arpeggio" };

    return {
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "topValue", 0 }, "FilterGain", 3.0f, 30.0f, 15.0f),
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "midValue", 0 }, "Dry/Wet", 0.0f, 100.0f, 50.0f),
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "lowValue", 0 }, "FilterQ", 4.0f, 20.0f, 10.0f),
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 0 }, "Gain", -18.0f, 18.0f, 0.0f),
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "reverb", 0 }, "Reverb", false),
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "backColor", 0 }, "BackColor", themes, 0)
    };
}

//==============================================================================
void PluginAudioProcessor::timerCallback()
{
    stopTimer();
    updateFilters (true);
}

void PluginAudioProcessor::parameterChanged (const juce::String&, float)
{
    // A change may arrive on the audio thread (host automation), where no filter may be
    // designed under a lock; the next block designs the bank itself, allocation-free.
    filtersPending.store (true, std::memory_order_release);
}

PluginAudioProcessor::FilterSettings PluginAudioProcessor::readFilterSettings() noexcept
{
    filterGainDb.store (topValueParam->load());
    filterQ.store (designableFilterQ (lowValueParam->load()));

    const auto reverb = switchIsOn (reverbParam->load());
    reverbOn.store (reverb);

    return { filterGainDb.load(), filterQ.load(), reverb, sampleRateHz.load() };
}

PluginAudioProcessor::NoteCoefficients PluginAudioProcessor::designNote (int note, const FilterSettings& s) const noexcept
{
    const auto frequency = noteFrequencies[(size_t) note];

    // At or above half the sample rate the peaking design is undefined and unstable.
    // Such a note cannot sound at this rate, so it passes the signal unchanged.
    if (s.rate <= 0 || ! (frequency < (float) s.rate * 0.5f))
        return { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

    const auto g = s.gainDb;
    const auto reduction = note < notesWithRisingBoost ? g - (g * (float) note) / 72.0f : 0.0f;
    const auto gainDb = s.reverb ? g - reduction : -g;
    const auto gainFactor = juce::Decibels::decibelsToGain (gainDb);

    return juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter ((double) s.rate, frequency,
                                                                     s.q * 10.0f, gainFactor);
}

PluginAudioProcessor::BankCoefficients PluginAudioProcessor::designBank (const FilterSettings& settings) const noexcept
{
    BankCoefficients bank;

    for (int i = 0; i < numNotes; ++i)
        bank[(size_t) i] = designNote (i, settings);

    return bank;
}

void PluginAudioProcessor::installBank (const BankCoefficients& bank, bool reverb, bool force) noexcept
{
    const auto clearStates = force || reverb != lastReverbOn;

    for (size_t i = 0; i < resonators.size(); ++i)
    {
        if (clearStates)
            resonators[i].reset();

        // Coefficients::operator= reuses the set's storage: no allocation here.
        *resonators[i].state = bank[i];
    }

    lastReverbOn = reverb;
}

void PluginAudioProcessor::updateFilters (bool force)
{
    const auto settings = readFilterSettings();
    const auto bank = designBank (settings);

    // The running block reads the shared coefficient sets and filter states. The wrappers
    // hold the callback lock around every block, so the finished sets are copied in under
    // that lock: a block sees either the old or the new bank, never a mix, and the audio
    // thread never waits for a design, only (rarely) for this copy of a few hundred floats.
    const juce::ScopedLock sl (getCallbackLock());
    installBank (bank, settings.reverb, force);

    // Host automation may have reached a block while this bank was being designed, and
    // that block already designed the newer values: installing this older bank undid
    // them. Likewise a preparation on the host's thread may have installed a bank for a
    // new rate in the meantime. The next block then designs again from what the
    // parameters and the rate hold now.
    if (topValueParam->load() != settings.gainDb
        || designableFilterQ (lowValueParam->load()) != settings.q
        || switchIsOn (reverbParam->load()) != settings.reverb
        || sampleRateHz.load() != settings.rate)
        filtersPending.store (true, std::memory_order_release);
}

void PluginAudioProcessor::applyPendingFilterChange() noexcept
{
    // Audio thread, inside the callback lock: the bank is designed on the stack, without
    // allocating, and installed at once.
    const auto settings = readFilterSettings();
    installBank (designBank (settings), settings.reverb, false);
}

//==============================================================================
void PluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numChannels = getTotalNumOutputChannels();
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (0, maximumExpectedSamplesPerBlock),
                                        (juce::uint32) numChannels };

    {
        // A host may activate the plug-in on a thread of its own while the editor or the
        // timer installs a bank on the message thread, and installBank resets the very
        // filters that prepare() deletes and rebuilds. So the filters, the dry buffer and
        // the channel count change only under the callback lock, as in a block. This
        // allocates under the lock, which is fine: no block runs while a host activates.
        const juce::ScopedLock sl (getCallbackLock());

        dryBuffer.setSize (2, juce::jmax (0, maximumExpectedSamplesPerBlock));

        for (auto& resonator : resonators)
        {
            resonator.prepare (spec);
            resonator.reset();
        }

        preparedChannels = numChannels;
    }

    for (auto& level : analyserLevels)
        level.store (0.0f, std::memory_order_relaxed);

    filterGainDb.store (topValueParam->load());
    dryWetPercent.store (midValueParam->load());
    filterQ.store (lowValueParam->load());
    outputGainDb.store (gainParam->load());
    reverbOn.store (switchIsOn (reverbParam->load()));

    sampleRateHz.store ((int) sampleRate);

    updateFilters (true);
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioRunning.store (true, std::memory_order_relaxed);

    const auto numChannels = buffer.getNumChannels();

    if (numChannels == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const auto totalNumInputChannels = getTotalNumInputChannels();
    const auto totalNumOutputChannels = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    filterGainDb.store (topValueParam->load());
    dryWetPercent.store (midValueParam->load());
    filterQ.store (lowValueParam->load());
    outputGainDb.store (gainParam->load());
    const auto reverb = switchIsOn (reverbParam->load());
    reverbOn.store (reverb);

    const auto F = filterGainDb.load();
    const auto W = dryWetPercent.load() / 100.0f;
    const auto Q = filterQ.load();

    for (auto channel = totalNumInputChannels; channel < totalNumOutputChannels; ++channel)
        if (channel < numChannels)
            buffer.clear (channel, 0, numSamples);

    sampleRateHz.store ((int) getSampleRate());

    if (filtersPending.exchange (false, std::memory_order_acq_rel))
        applyPendingFilterChange();

    // Filters and dry buffer exist only for what the last prepareToPlay provided. Some
    // hosts send longer blocks or more channels all the same: longer blocks are processed
    // in pieces, and channels without filters are silenced rather than run out of bounds.
    const auto chunkLength = dryBuffer.getNumSamples();
    const auto channelsToRun = juce::jmin (numChannels, preparedChannels, 2);

    if (numSamples == 0 || chunkLength == 0 || channelsToRun == 0)
        return;

    for (auto channel = channelsToRun; channel < numChannels; ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto makeUp = reverb ? juce::Decibels::decibelsToGain ((Q * F) / 30.0f - F)
                               : juce::Decibels::decibelsToGain ((13.0f - F * 0.5f) + Q * 0.25f);
    const auto outputGain = juce::Decibels::decibelsToGain (outputGainDb.load());

    for (int start = 0; start < numSamples; start += chunkLength)
        processChunk (buffer, start, juce::jmin (chunkLength, numSamples - start), channelsToRun,
                      reverb, makeUp, W, outputGain);
}

void PluginAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                         int numChannels, bool reverb, float makeUp, float wet,
                                         float outputGain) noexcept
{
    dryBuffer.copyFrom (0, 0, buffer, 0, startSample, numSamples);
    dryBuffer.copyFrom (1, 0, buffer, numChannels > 1 ? 1 : 0, startSample, numSamples);

    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t) numChannels)
                     .getSubBlock ((size_t) startSample, (size_t) numSamples);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    for (auto n = reverb ? firstStageBoost : firstStageCut; n < numNotes; ++n)
        resonators[(size_t) n].process (context);

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;
    const auto* dryLeft = dryBuffer.getReadPointer (0);
    const auto* dryRight = dryBuffer.getReadPointer (1);
    const auto dry = 1.0f - wet;

    const auto shape = [&] (float wetSample, float drySample) noexcept
    {
        auto x = reverb ? wetSample : drySample - wetSample;
        x = x * makeUp;
        x = dry * drySample + wet * x;
        return x * outputGain;
    };

    if (right == nullptr)
    {
        for (int j = 0; j < numSamples; ++j)
        {
            left[j] = shape (left[j], dryLeft[j]);
            pushAnalyserSample (left[j]);
        }

        return;
    }

    for (int j = 0; j < numSamples; ++j)
    {
        left[j] = shape (left[j], dryLeft[j]);
        right[j] = shape (right[j], dryRight[j]);
        pushAnalyserSample ((left[j] + right[j]) * 0.5f);
    }
}

//==============================================================================
void PluginAudioProcessor::pushAnalyserSample (float sample) noexcept
{
    if (analyserFifoIndex == analyserFifoSize)
    {
        if (! analyserFrameReady.load (std::memory_order_acquire))
        {
            std::fill (analyserFrame.begin(), analyserFrame.end(), 0.0f);
            std::copy (analyserFifo.begin(), analyserFifo.end(), analyserFrame.begin());
            analyserFrameReady.store (true, std::memory_order_release);
        }

        analyserFifoIndex = 0;
    }

    analyserFifo[(size_t) analyserFifoIndex++] = sample;
}

void PluginAudioProcessor::computeAnalyserLevels() noexcept
{
    analyserWindow.multiplyWithWindowingTable (analyserFrame.data(), (size_t) fftSize);
    analyserFft.performFrequencyOnlyForwardTransform (analyserFrame.data());

    const auto reference = juce::Decibels::gainToDecibels ((float) fftSize);
    const auto ln2 = std::log (2.0);

    for (int i = 0; i < numAnalyserLevels; ++i)
    {
        auto t = (float) i * 0.001953125f;
        t = t * 0.67f;
        t = t + 0.3f;
        t = t / 0.1f;
        t = t - 10.0f;

        auto scaled = (float) std::exp ((double) t * ln2);
        scaled = scaled * (float) fftSize;
        const auto bin = juce::jlimit (0, fftSize / 2, (int) ((double) scaled * 0.5));

        const auto dB = juce::Decibels::gainToDecibels (analyserFrame[(size_t) bin]);
        const auto d = juce::jlimit (-100.0f, 0.0f, dB - reference);
        analyserLevels[(size_t) i].store ((d + 100.0f) / 100.0f, std::memory_order_relaxed);
    }
}

//==============================================================================
void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    audioRunning.store (false, std::memory_order_relaxed);

    const auto state = parameterState.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;

    // The text's extent as the framework's reader below takes it; the reader itself
    // checks the magic number and refuses a length field of zero or less.
    const auto* bytes = static_cast<const char*> (data);
    const auto textLength = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));

    if (textLength <= 0 || ! StateTextGuard::isSafeToParse (bytes + 8, textLength))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // The root tag is compared without regard to case; hasTagName does so too, but it
    // asserts in debug builds when only the case differs.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameterState.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);

    if (StateTextGuard::repeatsAProperty (newState))
        return;

    // Out-of-range values are clamped to the range, infinities included, but a "value"
    // that reads as NaN would reach the parameter as NaN and the audio path with it.
    // The plug-in never writes one, so such a block is damaged and is refused whole.
    for (const auto& child : newState)
        if (child.hasProperty ("value") && std::isnan ((float) child.getProperty ("value"))
            && parameterState.getParameter (child.getProperty ("id").toString()) != nullptr)
            return;

    // A parameter that the block does not mention keeps its value. The state object
    // would append an empty child for it, and appending a child sets its parameter from
    // it, so to the default; appending the child here with the current value, in the
    // state object's order of IDs, keeps the value and writes it in later saves.
    juce::StringArray missingIds;

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (! newState.getChildWithProperty ("id", withId->paramID).isValid())
                missingIds.add (withId->paramID);

    missingIds.sort (false);

    for (const auto& id : missingIds)
        newState.appendChild (juce::ValueTree ("PARAM", { { "id", id },
                                                          { "value", parameterState.getRawParameterValue (id)->load() } }),
                              nullptr);

    parameterState.replaceState (newState);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginAudioProcessor();
}
