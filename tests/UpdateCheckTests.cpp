#include "PluginAudioProcessorEditor.h"
#include "UpdateCheck.h"
#include "support/LocalHttpServer.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // This is the line versionLine gives for Linux, as checked below. Its version 2.5.0 is what
    // every fetched reply is compared against.
    const juce::String localLine = "Version 2.5.0 Linux";

    /** Sets an environment variable for the lifetime of the object, then puts it back. */
    class ScopedEnvironment final
    {
    public:
        // Saves any earlier value before overwriting it, so the destructor can restore it, or
        // unset the variable if there was none.
        ScopedEnvironment (const char* variableName, const std::string& value)
            : name (variableName)
        {
            // The value is copied, because the string getenv points to may not stay valid once
            // setenv changes the variable.
            if (const auto* old = std::getenv (name))
                previous = old;

            ::setenv (name, value.c_str(), 1);
        }

        ~ScopedEnvironment()
        {
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        // Only the pointer is kept, so the name must outlive the object; the names used here are
        // string literals.
        const char* name;
        // An empty optional means the variable was unset, which is not the same as set to an empty
        // value.
        std::optional<std::string> previous;
    };

    /** Requests to the test's own servers must never be routed through a proxy that the
        machine may have configured. */
    class UpdateCheckNetwork : public ::testing::Test
    {
    protected:
        // Both spellings are set because tools differ in which one they read. Fixture members are
        // built before each test body and restored after it.
        ScopedEnvironment noProxyLower { "no_proxy", "127.0.0.1,localhost" };
        ScopedEnvironment noProxyUpper { "NO_PROXY", "127.0.0.1,localhost" };
    };

    // The explicit size keeps embedded zero bytes from cutting the text short.
    juce::String asString (const std::string& bytes)
    {
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }
}

TEST (UpdateCheckPlatform, WordFollowsTheSystemName)
{
    struct Case { const char* systemName; const char* word; };

    // Any name that matches neither "Mac" nor "Linux" gets "Win", as the lowercase case shows.
    for (const auto& c : { Case { "Mac OSX 13", "Mac" },
                           Case { "macOS 14 (mac)", "Win" },   // only "Mac" with a capital counts
                           Case { "Linux", "Linux" },
                           Case { "Windows 10", "Win" } })
    {
        SCOPED_TRACE (c.systemName);
        EXPECT_EQ (UpdateCheck::platformWord (c.systemName), c.word);
    }

    EXPECT_EQ (UpdateCheck::versionLine ("Linux"), localLine);
}

TEST (UpdateCheckVersionNumber, ReadsLeadingDigitsOfTheTextWithoutDots)
{
    struct Case { const char* text; int number; };

    // Dots are dropped before the leading digits are read. "2.10.0" becomes 2100, and "2.6.0-beta"
    // stops at '-' to give 260. Leading white space and a sign are accepted. A sign followed by a
    // space gives 0.
    for (const auto& c : { Case { "2.10.0", 2100 },
                           Case { "3.0", 30 },
                           Case { " \t\r\n2.6.0", 260 },
                           Case { "+3.0.0", 300 },
                           Case { "-1.2", -12 },
                           Case { "2.6.0-beta", 260 },
                           Case { "- 2.6", 0 },
                           Case { "", 0 },
                           Case { "99999.99999.9", INT_MAX },    // saturates instead of wrapping
                           Case { "-99999.99999.9", INT_MIN } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (UpdateCheck::versionNumber (c.text), c.number);
    }
}

TEST_F (UpdateCheckNetwork, SendsAnEmptyPostForTheVersionFileOnTheMakersSite)
{
    const auto address = UpdateCheck::updateAddress();
    EXPECT_EQ (address.getSubPath(), "tessaphone/version.txt");

    // The reply's body is "2.5.0" with a declared length of 5, and the server closes after
    // answering.
    LocalHttpServer server (LocalHttpServer::reply ("2.5.0", 5), LocalHttpServer::Behaviour::replyAndClose);
    EXPECT_EQ (UpdateCheck::fetchLatestVersion (server.urlFor ("/" + address.getSubPath())), "2.5.0");

    const auto head = asString (server.lastRequestHead());
    // The request must be a POST, with a Content-Length of 0 and an empty body.
    EXPECT_TRUE (head.startsWith ("POST /tessaphone/version.txt HTTP/1.1\r\n")) << head;
    EXPECT_TRUE (head.containsIgnoreCase ("\r\nContent-Length: 0\r\n")) << head;
    EXPECT_EQ (server.lastRequestBody(), "");
}

TEST_F (UpdateCheckNetwork, RepliesDecideTheVersionLine)
{
    enum class Server { replies, refuses, stalls };

    struct Case
    {
        const char* what;
        Server server;
        std::string rawReply;
        juce::String fetched;
        bool announced;
    };

    using S = LocalHttpServer;
    // The value fetchLatestVersion returns when it gets no usable reply.
    const juce::String fallback = UpdateCheck::fallbackVersion;
    // Declaring and filling 40000 bytes gives the fallback, so a body that fills this much is not
    // accepted.
    const std::string atCapacity (40000, '9');

    // Fetched text is kept as received, line breaks and blanks included. A newer version is
    // announced only when its number exceeds 250 (from 2.5.0). "2.6" reads 26 and is not
    // announced. "2.10.0" reads 2100 and is. "v2.6.0" reads 0. "2.5.10" reads 2510. A 500 status
    // still counts, and a body shorter than its declared length gives the fallback.
    const std::vector<Case> cases {
        { "same version",                     Server::replies, S::reply ("2.5.0", 5),              "2.5.0",    false },
        { "newer patch",                      Server::replies, S::reply ("2.5.1", 5),              "2.5.1",    true },
        { "two parts read as 26",             Server::replies, S::reply ("2.6", 3),                "2.6",      false },
        { "two-digit minor",                  Server::replies, S::reply ("2.10.0", 6),             "2.10.0",   true },
        { "line break kept",                  Server::replies, S::reply ("3.0.0\n", 6),            "3.0.0\n",  true },
        { "leading blank kept",               Server::replies, S::reply (" 2.6.0", 6),             " 2.6.0",   true },
        { "leading letter reads as 0",        Server::replies, S::reply ("v2.6.0", 6),             "v2.6.0",   false },
        { "error status, body still counts",  Server::replies, S::reply ("2.7.0", 5, 500),         "2.7.0",    true },
        { "text ends at a zero byte",         Server::replies, S::reply (std::string ("2.6.0\0junk", 10), 10), "2.6.0", true },
        { "empty body",                       Server::replies, S::replyWithoutLength (""),         "",         false },
        { "declared length 0",                Server::replies, S::reply ("", 0),                   "",         false },
        { "declared 40000, buffer full",      Server::replies, S::reply (atCapacity, 40000),       fallback,   false },
        { "ends short of its length",         Server::replies, S::reply ("2.6.0", 10),             fallback,   false },
        { "no length, 6 bytes then close",    Server::replies, S::replyWithoutLength ("2.5.10"),   "2.5.10",   true },
        { "connection refused",               Server::refuses, {},                                 fallback,   false },
        { "accepts and never answers",        Server::stalls,  {},                                 fallback,   false },
    };

    // The check runs on the message thread while the editor opens: nothing may hold it much
    // beyond its own time-out (curl counts the stall in whole seconds, checked each second).
    const auto boundMs = UpdateCheck::requestTimeoutMs + 2000;
    const juce::String path = "/tessaphone/version.txt";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Exactly one of the two is set for each case: a real server for replies and stalls, or a
        // port that refuses.
        std::optional<LocalHttpServer> server;
        std::optional<LocalHttpServer::RefusingPort> refusing;

        if (c.server == Server::refuses)
            refusing.emplace();
        else
            server.emplace (c.rawReply, c.server == Server::stalls ? LocalHttpServer::Behaviour::acceptAndStall
                                                                   : LocalHttpServer::Behaviour::replyAndClose);

        const auto url = server ? server->urlFor (path) : refusing->urlFor (path);

        // Timing wraps only the fetch, so the bound below applies to the request itself.
        const auto start = Clock::now();
        const auto fetched = UpdateCheck::fetchLatestVersion (url);
        const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();

        EXPECT_EQ (fetched, c.fetched);
        // An announced case expects "New version available " followed by the fetched text; every
        // other case keeps the local line unchanged.
        EXPECT_EQ (UpdateCheck::lineAfterCheck (localLine, fetched),
                   c.announced ? "New version available " + c.fetched : localLine);
        EXPECT_LT (elapsedMs, boundMs);
    }
}

// The version line as the editor's constructor composes it, from the address built into
// the plug-in. A build with tests sends the check to a port on loopback (see
// formats/Tessaphone.cmake), which this test serves itself; the plug-in as shipped asks
// the maker's server over https.
TEST_F (UpdateCheckNetwork, TheEditorAnnouncesOnlyANewerVersion)
{
    const auto address = UpdateCheck::updateAddress();
    // Ends the test before any editor is built if the compiled-in address leaves loopback.
    ASSERT_TRUE (address.toString (false).startsWith ("http://127.0.0.1:"))
        << "a build with tests must not send the update check beyond this machine: " << address.toString (false);

    struct Case { const char* what; const char* reply; juce::String line; };

    const Case cases[] = {
        { "older",     "2.4.9", localLine },
        { "equal",     "2.5.0", localLine },
        { "newer",     "2.6.0", "New version available 2.6.0" },
        { "no server", nullptr, localLine },
    };

    // One processor serves every case. Each case builds a new editor, and its constructor runs the
    // check.
    PluginAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        std::optional<LocalHttpServer> server;

        // The server listens on the compiled-in port. With no reply set, nothing listens there, so
        // the check fails and the local line stays.
        if (c.reply != nullptr)
            server.emplace (LocalHttpServer::reply (c.reply, (int) std::strlen (c.reply)),
                            LocalHttpServer::Behaviour::replyAndClose, address.getPort());

        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        // The cast is needed to reach versionText, which the base editor type lacks.
        auto* e = dynamic_cast<PluginAudioProcessorEditor*> (editor.get());
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (e->versionText, c.line);

        // Where a server ran, the editor's request must also have been a POST to the version file.
        if (server)
            EXPECT_TRUE (asString (server->lastRequestHead()).startsWith ("POST /tessaphone/version.txt HTTP/1.1\r\n"));
    }
}

TEST (UpdateCheckWebButton, OpensTheMakersHomePageInTheDefaultBrowser)
{
    // The same page is opened two ways: directly, and through the editor's button. Both must reach
    // the launcher with the same address.
    const struct { const char* how; std::function<void()> open; } ways[] = {
        { "openInBrowser", [] { UpdateCheck::openInBrowser (UpdateCheck::homePage()); } },
        { "a click on the editor's web button", []
          {
              PluginAudioProcessor processor;
              processor.stopTimer();
              std::unique_ptr<PluginAudioProcessorEditor> editor (dynamic_cast<PluginAudioProcessorEditor*> (processor.createEditorIfNeeded()));
              ASSERT_NE (editor, nullptr);
              // The click is delivered through the message queue, so messages are pumped
              // afterwards for the button's action to run.
              editor->websiteButton.triggerClick();
              pumpMessages (100);
          } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.how);

        // On Linux the framework hands the address to xdg-open through the shell, so a
        // stand-in first on PATH sees exactly what a real browser launcher would.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("tessaphone-browser", {}, false);
        // A fresh folder for each way, so a file left by the first way cannot satisfy the second.
        ASSERT_TRUE (folder.createDirectory());

        const auto opened = folder.getChildFile ("opened");
        const auto standIn = folder.getChildFile ("xdg-open");
        ASSERT_TRUE (standIn.replaceWithText ("#!/bin/sh\n"
                                              "printf '%s' \"$1\" > '" + opened.getFullPathName() + ".part'\n"
                                              "mv '" + opened.getFullPathName() + ".part' '" + opened.getFullPathName() + "'\n",
                                              false, false, "\n"));
        ASSERT_TRUE (standIn.setExecutePermission (true));

        {
            const auto* oldPath = std::getenv ("PATH");
            // The folder goes first on PATH, and the old PATH is restored as soon as the scope
            // ends, before the wait.
            ScopedEnvironment path ("PATH", folder.getFullPathName().toStdString() + ":" + (oldPath != nullptr ? oldPath : ""));
            way.open();
        }

        // The launcher runs in a child process: give it a moment.
        for (int i = 0; i < 250 && ! opened.existsAsFile(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        EXPECT_EQ (opened.loadFileAsString(), "https://" + juce::String (TESSAPHONE_MAKER_DOMAIN));
        folder.deleteRecursively();
    }
}
