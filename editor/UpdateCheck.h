#pragma once

#include <juce_core/juce_core.h>

/*  The version line and the check for a newer release on the maker's web server.
    The editor's constructor uses it on the message thread; the functions take their
    inputs as arguments so that any address or system name can be checked. */
class UpdateCheck final
{
public:
    /** The plug-in's own version text. */
    static juce::String pluginVersion();

    /** The maker's web domain, a build setting; it labels the web button. */
    static juce::String makerDomain();

    /** https:// + the maker's domain + "/tessaphone/version.txt". */
    static juce::URL updateAddress();

    /** https:// + the maker's domain. */
    static juce::URL homePage();

    /** "Mac", "Linux" or "Win" for an operating system's name. */
    static juce::String platformWord (const juce::String& operatingSystemName);

    /** "Version 2.5.0 " + the platform word. */
    static juce::String versionLine (const juce::String& operatingSystemName);

    /** A version text with its dots removed, read as leading decimal digits (0 if none). */
    static int versionNumber (const juce::String& versionText);

    /** POSTs an empty body to the address and returns the reply text, or "1.0.0" when the
        request fails. Blocks, but never longer than its connection and stall limits. */
    static juce::String fetchLatestVersion (const juce::URL& address);

    /** The announcement when remote is newer than this plug-in, else currentLine unchanged. */
    static juce::String lineAfterCheck (const juce::String& currentLine, const juce::String& remote);

    /** Opens the address in the default browser. */
    static void openInBrowser (const juce::URL& address);
};
