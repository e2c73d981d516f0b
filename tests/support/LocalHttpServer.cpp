#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr int sliceMs = 20;
    constexpr auto requestDeadline = std::chrono::seconds (2);
    constexpr auto sendDeadline = std::chrono::seconds (5);
    constexpr auto lingerDeadline = std::chrono::seconds (2);

    // Far beyond any client time-out under test, yet finite: a client that has none then
    // sees the connection drop and fails its test instead of hanging the run.
    constexpr auto stallDeadline = std::chrono::seconds (12);

    bool ready (int fd, short events)
    {
        pollfd p { fd, events, 0 };
        return ::poll (&p, 1, sliceMs) > 0;
    }

    std::string lowerCase (std::string s)
    {
        std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return s;
    }

    size_t declaredLength (const std::string& head)
    {
        const auto lower = lowerCase (head);
        const auto at = lower.find ("\r\ncontent-length:");

        if (at == std::string::npos)
            return 0;

        return (size_t) std::strtoul (lower.c_str() + at + 17, nullptr, 10);
    }

    int bindLoopback (int backlog, int& port)
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            throw std::runtime_error ("socket() failed");

        // A fixed port is taken again by the next server at once, whatever the connections
        // of the previous one still wait for.
        const int on = 1;
        ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = htons ((uint16_t) port);

        socklen_t size = sizeof (address);

        if (::bind (fd, (sockaddr*) &address, sizeof (address)) != 0
            || (backlog > 0 && ::listen (fd, backlog) != 0)
            || ::getsockname (fd, (sockaddr*) &address, &size) != 0)
        {
            ::close (fd);
            throw std::runtime_error ("cannot listen on 127.0.0.1:" + std::to_string (port));
        }

        port = ntohs (address.sin_port);
        return fd;
    }
}

LocalHttpServer::LocalHttpServer (std::string reply, Behaviour b, int portToUse)
    : rawReply (std::move (reply)), behaviour (b), port (portToUse)
{
    listener = bindLoopback (8, port);
    thread = std::thread ([this] { run(); });
}

LocalHttpServer::~LocalHttpServer()
{
    stopping = true;
    thread.join();
    ::close (listener);
}

juce::URL LocalHttpServer::urlFor (const juce::String& path) const
{
    return juce::URL ("http://127.0.0.1:" + juce::String (port) + path);
}

std::string LocalHttpServer::lastRequestHead() const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return requestHead;
}

std::string LocalHttpServer::lastRequestBody() const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return requestBody;
}

// In the body, not the initialiser list: port is declared after socket, so its own
// initialiser would otherwise run after bindLoopback and put it back to 0.
LocalHttpServer::RefusingPort::RefusingPort()   { socket = bindLoopback (0, port); }
LocalHttpServer::RefusingPort::~RefusingPort()  { ::close (socket); }

juce::URL LocalHttpServer::RefusingPort::urlFor (const juce::String& path) const
{
    return juce::URL ("http://127.0.0.1:" + juce::String (port) + path);
}

std::string LocalHttpServer::reply (const std::string& body, int length, int status)
{
    return "HTTP/1.1 " + std::to_string (status) + " Reply\r\n"
           "Content-Type: text/plain\r\n"
           "Content-Length: " + std::to_string (length) + "\r\n"
           "Connection: close\r\n\r\n" + body;
}

std::string LocalHttpServer::replyWithoutLength (const std::string& body)
{
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: text/plain\r\n"
           "Connection: close\r\n\r\n" + body;
}

void LocalHttpServer::run()
{
    while (! stopping)
    {
        if (! ready (listener, POLLIN))
            continue;

        const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection >= 0)
        {
            serve (connection);
            ::close (connection);
        }
    }
}

void LocalHttpServer::serve (int connection)
{
    std::string received;
    size_t headEnd = std::string::npos;
    char chunk[4096];

    // Read the head, then as much body as it declares, within a deadline.
    for (const auto deadline = Clock::now() + requestDeadline; ! stopping && Clock::now() < deadline;)
    {
        if (headEnd != std::string::npos && received.size() >= headEnd + declaredLength (received.substr (0, headEnd)))
            break;

        if (! ready (connection, POLLIN))
            continue;

        const auto n = ::recv (connection, chunk, sizeof (chunk), 0);

        if (n <= 0)
            return;

        received.append (chunk, (size_t) n);

        if (headEnd == std::string::npos)
            if (const auto blank = received.find ("\r\n\r\n"); blank != std::string::npos)
                headEnd = blank + 4;
    }

    {
        const std::lock_guard<std::mutex> lock (requestLock);
        requestHead = received.substr (0, std::min (headEnd, received.size()));
        requestBody = headEnd < received.size() ? received.substr (headEnd) : std::string();
    }

    if (behaviour == Behaviour::acceptAndStall)
    {
        // Say nothing until the client hangs up (or the test ends, or the stall limit).
        for (const auto deadline = Clock::now() + stallDeadline; ! stopping && Clock::now() < deadline;)
            if (ready (connection, POLLIN) && ::recv (connection, chunk, sizeof (chunk), 0) <= 0)
                return;

        return;
    }

    size_t sent = 0;

    for (const auto deadline = Clock::now() + sendDeadline; sent < rawReply.size() && ! stopping && Clock::now() < deadline;)
    {
        if (! ready (connection, POLLOUT))
            continue;

        const auto n = ::send (connection, rawReply.data() + sent, rawReply.size() - sent, MSG_NOSIGNAL);

        if (n < 0)
            return; // the client stopped reading and went away

        sent += (size_t) n;
    }

    // Close our side but wait for the client to close its own, so that the end of the reply
    // arrives as an orderly end of stream rather than a reset.
    ::shutdown (connection, SHUT_WR);

    for (const auto deadline = Clock::now() + lingerDeadline; ! stopping && Clock::now() < deadline;)
        if (ready (connection, POLLIN) && ::recv (connection, chunk, sizeof (chunk), 0) <= 0)
            return;
}
