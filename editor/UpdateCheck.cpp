#include "UpdateCheck.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

juce::String UpdateCheck::pluginVersion()
{
    // The same version that the deliverables declare to their hosts.
    return JucePlugin_VersionString;
}

juce::String UpdateCheck::makerDomain()
{
    return TESSAPHONE_MAKER_DOMAIN;
}

juce::URL UpdateCheck::updateAddress()
{
    // The maker's server over https; builds with tests put a port on loopback here.
    return juce::URL (juce::String (TESSAPHONE_UPDATE_SERVER) + "/tessaphone/version.txt");
}

juce::URL UpdateCheck::homePage()
{
    return juce::URL ("https://" + makerDomain());
}

juce::String UpdateCheck::platformWord (const juce::String& operatingSystemName)
{
    // Case-sensitive on purpose: the framework names macOS "Mac OSX ..." and Linux "Linux".
    if (operatingSystemName.indexOf ("Mac") >= 0)
        return "Mac";

    if (operatingSystemName.indexOf ("Linux") >= 0)
        return "Linux";

    return "Win";
}

juce::String UpdateCheck::versionLine (const juce::String& operatingSystemName)
{
    juce::String line;
    line << "Version " << pluginVersion() << " " << platformWord (operatingSystemName);
    return line;
}

int UpdateCheck::versionNumber (const juce::String& versionText)
{
    // Read the way the C library reads a leading integer, so that "2.10.0" (2100) compares
    // above "2.5.0" (250) and anything not starting with a digit counts as 0.
    const auto digitsOnly = versionText.replace (".", "");
    auto p = digitsOnly.getCharPointer();

    const auto isSpace = [] (juce::juce_wchar c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };

    while (isSpace (*p))
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }

    // Accumulate in 64 bits and stop growing once past the int range, so that any run of
    // digits saturates instead of overflowing.
    constexpr auto limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (limit, value * 10 + (juce::int64) (*p - '0'));

    if (negative)
        return (int) std::max ((juce::int64) std::numeric_limits<int>::min(), -value);

    return (int) std::min ((juce::int64) std::numeric_limits<int>::max(), value);
}

juce::String UpdateCheck::fetchLatestVersion (const juce::URL& address)
{
    // Sending the (absent) parameters in the body makes this a POST with an empty body.
    juce::WebInputStream stream (address, true);

    // With curl the framework sets no time-out at all unless asked, so a server that never
    // connects, or connects and never answers, would hold the message thread forever. This
    // one value sets both curl's connection time-out and its stall abort (under 100 bytes/s
    // for the same number of seconds), which also ends a reply that never starts.
    stream.withConnectionTimeout (requestTimeoutMs);

    if (! stream.connect (nullptr))
        return fallbackVersion;

    const auto total = stream.getTotalLength();

    std::unique_ptr<char[]> buffer (new (std::nothrow) char[(size_t) maxReplyBytes]);

    if (buffer == nullptr)
        return fallbackVersion;

    int received = 0;

    while (! stream.isError() && ! stream.isExhausted() && received < maxReplyBytes)
    {
        auto want = maxReplyBytes - received;

        if (total >= 0 && total - received < want)
            want = (int) (total - received);

        const auto n = stream.read (buffer.get() + received, want);

        // A read that delivers nothing has reached the end of the reply (or was asked for
        // nothing); stopping here keeps the loop bounded whatever the stream reports.
        if (n <= 0 || stream.isError())
            break;

        received += n;

        if (received == total)
            break;
    }

    // A reply cut short, or one declaring more than fits, is not trusted to be a version.
    if (stream.isError() || (total > 0 && received < total))
        return fallbackVersion;

    const auto length = (int) (std::find (buffer.get(), buffer.get() + received, '\0') - buffer.get());

    if (length == 0)
        return {};

    // Built from the byte range rather than with String::fromUTF8, which asserts on malformed
    // UTF-8 in debug builds: the bytes come from the network and are kept as they arrived.
    return juce::String (juce::CharPointer_UTF8 (buffer.get()),
                         juce::CharPointer_UTF8 (buffer.get() + length));
}

juce::String UpdateCheck::lineAfterCheck (const juce::String& currentLine, const juce::String& remote)
{
    if (versionNumber (pluginVersion()) < versionNumber (remote))
        return "New version available " + remote;

    return currentLine;
}

void UpdateCheck::openInBrowser (const juce::URL& address)
{
    // Nothing is reported if no browser opens: the button simply does nothing then.
    [[maybe_unused]] const auto launched = address.launchInDefaultBrowser();
}
