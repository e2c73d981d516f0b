#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

/*  A tiny HTTP server on 127.0.0.1 for tests of the plug-in's network client. It listens on
    an ephemeral port (or a given one), takes one connection at a time on its own thread, reads the request
    (head and declared body) and then either sends a fixed, raw reply and closes, or stays
    silent until the client gives up. Every wait polls in short slices, so the server never
    outlives its owner by more than a slice. */
class LocalHttpServer final
{
public:
    enum class Behaviour
    {
        replyAndClose,   // send the raw reply bytes, then close the connection
        acceptAndStall   // accept, read the request, and say nothing (hangs up after 12 s)
    };

    /** Listens on the given port of 127.0.0.1, or on an ephemeral one when it is 0. */
    LocalHttpServer (std::string rawReply, Behaviour, int port = 0);
    ~LocalHttpServer();

    int getPort() const noexcept     { return port; }

    /** http://127.0.0.1:port + path (path starting with "/"). */
    juce::URL urlFor (const juce::String& path) const;

    /** The last request received: its head including the blank line, then its body. */
    std::string lastRequestHead() const;
    std::string lastRequestBody() const;

    /** Holds a port on 127.0.0.1 bound but not listening: connecting to it is refused,
        and no other program can take the port while this object lives. */
    class RefusingPort final
    {
    public:
        RefusingPort();
        ~RefusingPort();

        juce::URL urlFor (const juce::String& path) const;

    private:
        int socket = -1, port = 0;
    };

    /** An HTTP/1.1 reply that closes its connection; with a declared length when given. */
    static std::string reply (const std::string& body, int declaredLength, int status = 200);
    static std::string replyWithoutLength (const std::string& body);

private:
    void run();
    void serve (int connection);

    const std::string rawReply;
    const Behaviour behaviour;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };

    mutable std::mutex requestLock;
    std::string requestHead, requestBody;

    std::thread thread;
};
