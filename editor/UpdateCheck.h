#pragma once

#include <juce_core/juce_core.h>

/*  The version line and the check for a newer release on the maker's web server.
    The editor's constructor uses it on the message thread; the functions take their
    inputs as arguments so that any address or system name can be checked. */
class UpdateCheck final
{
public:
    /** The reply's upper size: a longer reply (or one that declares more) counts as failed. */
    static constexpr int maxReplyBytes = 32768;

    /** Stands in for the reply whenever the request fails; it is never newer than us. */
    static constexpr const char* fallbackVersion = "1.0.0";

    /** Bounds the blocking request: it is both the connection time-out and the time the
        transfer may stall (below 100 bytes/s) before it is abandoned. The check runs on
        the message thread while the editor opens, so the host's UI waits this long at
        worst for a server that never connects or never answers. Whole seconds only:
        the network layer rounds up to seconds. */
    static constexpr int requestTimeoutMs = 3000;

    /** The plug-in's own version text. */
    static juce::String pluginVersion();

    /** The maker's web domain, a build setting; it labels the web button. */
    static juce::String makerDomain();

    /** The update server fixed at build time + "/tessaphone/version.txt": https:// and the
        maker's domain in the plug-in as shipped, http://127.0.0.1 and the tests' port in a
        build with tests. */
    static juce::URL updateAddress();

    /** https:// + the maker's domain. */
    static juce::URL homePage();

    /** "Mac", "Linux" or "Win" for an operating system's name. */
    static juce::String platformWord (const juce::String& operatingSystemName);

    /** "Version 2.5.0 " + the platform word. */
    static juce::String versionLine (const juce::String& operatingSystemName);

    /** A version text with its dots removed, read as leading decimal digits (0 if none).
        Leading white space and one sign are accepted; values beyond the int range
        saturate at its ends. */
    static int versionNumber (const juce::String& versionText);

    /** POSTs an empty body to the address and returns the reply text, or "1.0.0" when the
        request fails. Blocks, but never longer than its connection and stall limits. */
    static juce::String fetchLatestVersion (const juce::URL& address);

    /** The announcement when remote is newer than this plug-in, else currentLine unchanged. */
    static juce::String lineAfterCheck (const juce::String& currentLine, const juce::String& remote);

    /** Opens the address in the default browser. */
    static void openInBrowser (const juce::URL& address);
};
