#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Hosts create plug-ins on their message thread: so do these tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
