#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // The framework's own dispatch step (juce_events, Linux).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop for a while, as a host's UI thread does between events: timers,
// repaints and clicks arrive through it. MessageManager::runDispatchLoopUntil is compiled
// out without modal loops, so this drives the dispatch step directly.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
