#include "UpdateCheck.h"

// Placeholder until the update check is built: keeps the editor compiling.
juce::String UpdateCheck::pluginVersion() { return "2.5.0"; }
juce::String UpdateCheck::makerDomain() { return TESSAPHONE_MAKER_DOMAIN; }
juce::URL UpdateCheck::updateAddress() { return juce::URL ("https://" + makerDomain() + "/tessaphone/version.txt"); }
juce::URL UpdateCheck::homePage() { return juce::URL ("https://" + makerDomain()); }
juce::String UpdateCheck::platformWord (const juce::String&) { return "Win"; }
juce::String UpdateCheck::versionLine (const juce::String& os) { return "Version " + pluginVersion() + " " + platformWord (os); }
int UpdateCheck::versionNumber (const juce::String&) { return 0; }
juce::String UpdateCheck::fetchLatestVersion (const juce::URL&) { return "1.0.0"; }
juce::String UpdateCheck::lineAfterCheck (const juce::String& currentLine, const juce::String&) { return currentLine; }
void UpdateCheck::openInBrowser (const juce::URL&) {}
