#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <string>

/*  The plug-in's engine: one per plug-in instance, created by the format wrapper.

    Threads: construction, destruction, the timer and the editor (and so its calls of
    updateFilters and computeAnalyserLevels) run on the plug-in's message thread. That
    need not be the host's: on Linux the VST3 wrapper runs a message thread of its own
    while the host offers no run loop. prepareToPlay and releaseResources run on whatever
    thread the host activates the plug-in on, the state calls on whatever thread the host
    saves and restores on, and processBlock and pushAnalyserSample on the host's audio
    thread under the callback lock that the wrappers hold around every block.
    So updateFilters may run on two threads at once, and prepareToPlay beside a redesign
    or, in a careless host, beside a block. The resonators' filters and coefficient sets,
    dryBuffer, preparedChannels and lastReverbOn therefore change only under the callback
    lock, and a redesign never holds it while it designs. Everything else that more than
    one thread touches is atomic, or is the analyser frame that analyserFrameReady hands
    over. What each member shares is noted beside it below.
*/
class PluginAudioProcessor final : public juce::AudioProcessor,
                                   public juce::AudioProcessorValueTreeState::Listener,
                                   public juce::Timer
{
public:
    using Resonator = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>,
                                                     juce::dsp::IIR::Coefficients<float>>;

    static constexpr int numNotes = 112;
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numAnalyserLevels = 512;

    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Recomputes the 112 coefficient sets from the current parameter values; with
        force, or after the switch changed, it also clears every filter's state. */
    void updateFilters (bool force);

    /** Audio thread: queues one mono output sample for the analyser. */
    void pushAnalyserSample (float sample) noexcept;

    /** Message thread, only while analyserFrameReady is set: turns the frame into
        analyserLevels. */
    void computeAnalyserLevels() noexcept;

    //==============================================================================
    // Set by the audio thread (release) once a whole frame is in analyserFrame, cleared
    // by the editor (release) once it is done with it; each side tests with acquire.
    std::atomic<bool> analyserFrameReady { false };

    // Written by computeAnalyserLevels and the editor on the message thread, cleared by
    // prepareToPlay on whichever thread a wrapper prepares on: relaxed atomics, so a
    // clear that overlaps a paint is harmless (every value stays in 0 ... 1).
    std::array<std::atomic<float>, numAnalyserLevels> analyserLevels {};

    juce::AudioProcessorValueTreeState parameterState;

    // Sized by prepareToPlay and filled by the blocks, both under the callback lock.
    juce::AudioBuffer<float> dryBuffer;
    juce::dsp::FFT analyserFft { fftOrder };
    juce::dsp::WindowingFunction<float> analyserWindow { (size_t) fftSize,
                                                         juce::dsp::WindowingFunction<float>::hann,
                                                         true };

    std::array<float, numNotes> noteFrequencies {};
    std::array<float, fftSize> analyserFifo {};
    std::array<float, fftSize * 2> analyserFrame {};
    int analyserFifoIndex = 0;

    std::atomic<float>* topValueParam = nullptr;
    std::atomic<float>* midValueParam = nullptr;
    std::atomic<float>* lowValueParam = nullptr;
    std::atomic<float>* gainParam = nullptr;
    std::atomic<float>* backColorParam = nullptr;
    std::atomic<float>* reverbParam = nullptr;

    // Rebuilt by prepareToPlay, given new coefficient sets and reset by installBank, run by
    // the blocks: all under the callback lock.
    std::array<Resonator, numNotes> resonators;

    std::string titleText { "T e s s a p h o n e" };

    std::atomic<float> filterGainDb { 0.0f };
    std::atomic<float> dryWetPercent { 0.0f };
    std::atomic<float> filterQ { 0.0f };
    std::atomic<float> outputGainDb { 0.0f };

    // Stored by prepareToPlay and every block; a redesign reads it before designing and
    // compares it again once its bank is installed.
    std::atomic<int> sampleRateHz { 44100 };
    int colourIndex = 1;                         // message thread only
    std::atomic<bool> audioRunning { false };    // carries only its value: relaxed
    int editorWidth = 580;
    int editorHeight = 520;
    std::atomic<bool> reverbOn { false };
    bool lastReverbOn = false;                   // only touched under the callback lock

private:
    using NoteCoefficients = std::array<float, 6>;
    using BankCoefficients = std::array<NoteCoefficients, numNotes>;

    struct FilterSettings
    {
        float gainDb;
        float q;
        bool reverb;
        int rate;
    };

    FilterSettings readFilterSettings() noexcept;
    NoteCoefficients designNote (int note, const FilterSettings&) const noexcept;
    BankCoefficients designBank (const FilterSettings&) const noexcept;
    void installBank (const BankCoefficients&, bool reverb, bool force) noexcept;
    void applyPendingFilterChange() noexcept;
    void processChunk (juce::AudioBuffer<float>&, int startSample, int numSamples, int numChannels,
                       bool reverb, float makeUp, float wet, float outputGain) noexcept;

    // Set by parameterChanged on whatever thread a change arrives; taken by the next block.
    std::atomic<bool> filtersPending { false };

    // Per-channel filters that the last prepareToPlay made in each resonator; only
    // touched under the callback lock.
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
