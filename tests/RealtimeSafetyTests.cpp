#include "PluginAudioProcessor.h"
#include "support/PrepareProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

// What the audio thread may not do: allocate memory, or leave non-finite, runaway or
// denormal samples behind, at any rate, block size or parameter extreme.

//==============================================================================
// Every allocation of this executable passes through here. A thread that raises the
// flag stands for the host's audio thread: what it allocates while the flag is up is
// counted. The flag is a plain thread-local bool, so reading it never allocates.
namespace
{
    thread_local bool onAudioThread = false;
    std::atomic<int> audioThreadAllocations { 0 };

    void noteAllocation() noexcept
    {
        if (onAudioThread)
            audioThreadAllocations.fetch_add (1, std::memory_order_relaxed);
    }

    void* allocate (std::size_t size)
    {
        noteAllocation();
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        void* p = nullptr;
        const auto align = juce::jmax (sizeof (void*), (std::size_t) alignment);
        if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                                        { return allocate (size); }
void* operator new[] (std::size_t size)                                      { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept        { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept      { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                    { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                  { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { try { return allocateAligned (size, a); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { try { return allocateAligned (size, a); } catch (...) { return nullptr; } }

void operator delete (void* p) noexcept                                      { std::free (p); }
void operator delete[] (void* p) noexcept                                    { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept               { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept             { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                  { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }


// The sized forms too, even where this file's compiler does not use them: prebuilt
// libraries (the test framework) call them, and a sanitizer's own version would then
// free what the replacements above allocated.
#if ! __cpp_sized_deallocation
void operator delete (void*, std::size_t) noexcept;
void operator delete[] (void*, std::size_t) noexcept;
void operator delete (void*, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void*, std::size_t, std::align_val_t) noexcept;
#endif
void operator delete (void* p, std::size_t) noexcept                         { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                       { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept       { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept     { std::free (p); }

// The framework's own heap blocks and buffers call malloc directly, so in a plain build
// the C allocator is wrapped too. Sanitizer runtimes own malloc themselves; there only
// operator new is watched.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define TESSAPHONE_SANITIZER_OWNS_MALLOC 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define TESSAPHONE_SANITIZER_OWNS_MALLOC 1
#endif

#if ! defined (TESSAPHONE_SANITIZER_OWNS_MALLOC) && defined (__GLIBC__)
 #define TESSAPHONE_WATCHES_MALLOC 1

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)                  { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t n, std::size_t size)   { noteAllocation(); return __libc_calloc (n, size); }
    void* realloc (void* p, std::size_t size)        { noteAllocation(); return __libc_realloc (p, size); }
    void* memalign (std::size_t align, std::size_t size)       { noteAllocation(); return __libc_memalign (align, size); }
    void* aligned_alloc (std::size_t align, std::size_t size)  { noteAllocation(); return __libc_memalign (align, size); }
    void free (void* p)                              { __libc_free (p); }

    int posix_memalign (void** result, std::size_t align, std::size_t size)
    {
        noteAllocation();
        if (align % sizeof (void*) != 0 || (align & (align - 1)) != 0)
            return EINVAL;
        auto* p = __libc_memalign (align, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}
#endif

namespace
{
    struct AudioThreadScope
    {
        AudioThreadScope()  { onAudioThread = true; }
        ~AudioThreadScope() { onAudioThread = false; }
    };

    void setHost (PluginAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void fillNoise (juce::AudioBuffer<float>& b, juce::Random& random, float level)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);
    }
}

//==============================================================================
// Without this the test below could pass because nothing is counted.
TEST (RealtimeSafety, AllocationsOnTheFlaggedThreadAreCounted)
{
    audioThreadAllocations = 0;
    {
        AudioThreadScope audio;
        int* volatile object = new int (1); // volatile: the pair may not be optimised away
        delete object;
    }
    EXPECT_GE (audioThreadAllocations.load(), 1);

   #if TESSAPHONE_WATCHES_MALLOC
    const auto beforeMalloc = audioThreadAllocations.load();
    {
        AudioThreadScope audio;
        void* volatile memory = std::malloc (64);
        std::free (memory);
    }
    EXPECT_GT (audioThreadAllocations.load(), beforeMalloc);
   #endif

    const auto flagged = audioThreadAllocations.load();
    int* volatile elsewhere = new int (2);
    delete elsewhere;
    EXPECT_EQ (audioThreadAllocations.load(), flagged);
}

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    const struct { int channels, blockSize, hostBlock; } layouts[] = {
        { 2, 512, 512 }, { 2, 64, 64 }, { 1, 256, 256 },
        { 2, 256, 1000 }, // longer than prepared
        { 2, 128, 0 },
    };

    for (const auto& l : layouts)
    {
        SCOPED_TRACE ("channels " + juce::String (l.channels) + ", prepared " + juce::String (l.blockSize)
                      + ", blocks of " + juce::String (l.hostBlock));

        PluginAudioProcessor p;
        prepareProcessor (p, 48000.0, l.blockSize, l.channels);

        juce::AudioBuffer<float> block (l.channels, l.hostBlock);
        juce::MidiBuffer midi;
        juce::Random random (3);
        audioThreadAllocations = 0;

        // Host automation between blocks, as a wrapper applies it: each change makes the
        // next block redesign the bank on the audio thread.
        const struct { const char* id; float value; } changes[] = {
            { "topValue", 27.0f }, { "reverb", 1.0f }, { "lowValue", 4.5f }, { "midValue", 100.0f },
            { "gain", 18.0f }, { "reverb", 0.0f }, { "topValue", 3.0f }, { "lowValue", 20.0f },
        };

        for (const auto& change : changes)
        {
            for (int i = 0; i < 3; ++i)
            {
                fillNoise (block, random, 0.5f);
                const juce::ScopedLock sl (p.getCallbackLock());
                AudioThreadScope audio;
                p.processBlock (block, midi);
            }

            setHost (p, change.id, change.value);
        }

        EXPECT_EQ (audioThreadAllocations.load(), 0);
    }
}

//==============================================================================
// Every rate a host may run at, every block size, both modes and the parameter corners:
// the output stays finite and bounded, and once the input is a whisper and then silence
// the ringing bank leaves exact zeros or normal numbers, never denormals.
TEST (RealtimeSafety, EveryRateAndBlockSizeGivesFiniteBoundedNormalOutput)
{
    const double rates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
    const struct { int prepared, host; } blockSizes[] = { { 1, 1 }, { 32, 32 }, { 512, 512 }, { 4096, 4096 }, { 256, 1500 } };
    const struct { float filterGain, filterQ, dryWet, gain; } corners[] = {
        { 3.0f, 4.0f, 0.0f, -18.0f },
        { 30.0f, 20.0f, 100.0f, 18.0f },
        { 3.0f, 20.0f, 100.0f, 18.0f }, // the largest make-up gain with the switch off
        { 30.0f, 4.0f, 100.0f, 18.0f },
    };

    for (const auto rate : rates)
        for (const auto& blocks : blockSizes)
            for (const auto reverb : { false, true })
                for (const auto& corner : corners)
                {
                    const auto where = "rate " + juce::String (rate) + ", blocks " + juce::String (blocks.host)
                                     + ", switch " + (reverb ? "on" : "off") + ", FilterGain " + juce::String (corner.filterGain)
                                     + ", FilterQ " + juce::String (corner.filterQ);

                    PluginAudioProcessor p;
                    p.topValueParam->store (corner.filterGain);
                    p.lowValueParam->store (corner.filterQ);
                    p.midValueParam->store (corner.dryWet);
                    p.gainParam->store (corner.gain);
                    p.reverbParam->store (reverb ? 1.0f : 0.0f);
                    prepareProcessor (p, rate, blocks.prepared, 2);

                    // 20 ms of a whisper, 20 ms of silence, 30 ms of full-scale noise, 30 ms of silence.
                    const auto part = juce::jmax (1, (int) (rate * 0.01));
                    const int loudStart = 4 * part, loudEnd = 7 * part, length = 10 * part;
                    juce::AudioBuffer<float> signal (2, length);
                    signal.clear();
                    juce::Random random (17);

                    for (int i = 0; i < length; ++i)
                    {
                        // The whisper lies at the edge of the normal range, so that any gain
                        // below one would make denormals unless they are flushed.
                        const auto level = i < 2 * part ? 1.0e-36f : (i >= loudStart && i < loudEnd ? 1.0f : 0.0f);
                        for (int c = 0; c < 2; ++c)
                            signal.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);
                    }

                    juce::MidiBuffer midi;
                    for (int start = 0; start < length; start += blocks.host)
                    {
                        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start,
                                                        juce::jmin (blocks.host, length - start));
                        p.processBlock (block, midi);
                    }

                    auto worst = 0.0f;
                    auto denormals = 0;
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < length; ++i)
                        {
                            const auto y = signal.getSample (c, i);
                            ASSERT_TRUE (std::isfinite (y)) << where << ", sample " << i;
                            worst = juce::jmax (worst, std::abs (y));
                            if (std::fpclassify (y) == FP_SUBNORMAL)
                                ++denormals;
                        }

                    // Full-scale noise, at most +30 dB at a note, +18 dB output gain and
                    // the make-up gain: a few hundred at the very most.
                    EXPECT_LT (worst, 1000.0f) << where;
                    EXPECT_EQ (denormals, 0) << where;
                }
}
