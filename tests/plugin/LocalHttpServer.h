/*
 * Runs a listener thread, started by the constructor, that takes one connection at a time. For
 * each one it reads the request up to its blank line, records the request line, bumps the count,
 * then answers according to the mode. The test thread reads the count and the last line while that
 * thread writes them, hence the atomic and the mutex. The destructor signals release before
 * setting stopping, so a held or trickling answer ends, then joins the thread.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A tiny HTTP server on 127.0.0.1 for tests: answers every request with one
// fixed response, or holds connections open without answering (`silent`),
// or waits for release() before answering (`held`), or sends the headers
// and then the body one byte every 50 ms (`trickle`).
class LocalHttpServer
{
public:
    enum class Mode
    {
        answer,
        silent,
        held,
        trickle
    };

    LocalHttpServer (int statusToSend, juce::String bodyToSend, Mode modeToUse = Mode::answer)
        : status (statusToSend), body (std::move (bodyToSend)), mode (modeToUse)
    {
        // Port 0 lets the system pick a free port; getPort reads back the one that was bound.
        listener.createListener (0, "127.0.0.1");
        thread = std::thread ([this] { serve(); });
    }

    ~LocalHttpServer()
    {
        release();
        stopping = true;
        thread.join();
    }

    int getPort() const { return listener.getBoundPort(); }
    juce::String baseAddress() const { return "http://127.0.0.1:" + juce::String (getPort()) + "/api"; }

    int requestCount() const { return requests.load(); }

    juce::String lastRequestLine() const
    {
        std::lock_guard<std::mutex> guard (mutex);
        return lastRequest;
    }

    // Whether a request arrived within a generous deadline.
    bool waitForRequests (int count) const
    {
        // 2000 sleeps of 10 ms give roughly a 20 second deadline before answering false.
        for (int i = 0; i < 2000 && requests.load() < count; ++i)
            juce::Thread::sleep (10);
        return requests.load() >= count;
    }

    void release() { released.signal(); }

private:
    void serve()
    {
        std::vector<std::unique_ptr<juce::StreamingSocket>> heldOpen;
        while (! stopping)
        {
            // The 20 ms wait lets the loop notice stopping promptly instead of blocking on accept.
            if (listener.waitUntilReady (true, 20) <= 0)
                continue;
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;

            const auto request = readRequest (*client);
            {
                std::lock_guard<std::mutex> guard (mutex);
                lastRequest = request.upToFirstOccurrenceOf ("\r\n", false, false);
            }
            ++requests;

            if (mode == Mode::silent)
            {
                // The socket is kept in heldOpen, so the client sees an open connection that never
                // answers; all of them close when serve returns.
                heldOpen.push_back (std::move (client));
                continue;
            }
            // Waits in 20 ms slices so destruction can end the wait; the event is manual-reset, so
            // after release every later request is answered at once.
            if (mode == Mode::held)
                while (! stopping && ! released.wait (20))
                {}

            const auto bytes = body.toStdString();
            // Content-Length is the byte count of the UTF-8 body, not its character count.
            const auto headers = "HTTP/1.1 " + juce::String (status)
                + " Test\r\n"
                  "Content-Type: application/json\r\n"
                  "Content-Length: "
                + juce::String ((int) bytes.size())
                + "\r\n"
                  "Connection: close\r\n\r\n";
            if (mode != Mode::trickle)
            {
                send (*client, headers.toStdString() + bytes);
                continue;
            }
            if (! send (*client, headers.toStdString()))
                continue;
            // Each byte is its own send, paced by released.wait(50); once release has been called
            // that wait returns true and the rest of the body is dropped.
            for (auto c : bytes)
                if (stopping || ! send (*client, std::string (1, c)) || released.wait (50))
                    break;
        }
    }

    // The client may have gone (a cancelled check): a plain write would then
    // raise SIGPIPE and end the test program.
    static bool send (juce::StreamingSocket& client, const std::string& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; a short write also
        // counts as failure.
        return ::send (client.getRawSocketHandle(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size();
    }

    static juce::String readRequest (juce::StreamingSocket& client)
    {
        juce::MemoryOutputStream received;
        char buffer[1024];
        // Only the head is read and any request body is ignored; each read waits at most 2 s, and
        // a timeout or a closed peer returns whatever arrived.
        while (! received.toString().contains ("\r\n\r\n"))
        {
            if (client.waitUntilReady (true, 2000) <= 0)
                break;
            const auto n = client.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                break;
            received.write (buffer, (size_t) n);
        }
        return received.toString();
    }

    const int status;
    const juce::String body;
    const Mode mode;

    juce::StreamingSocket listener;
    std::thread thread;
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 };
    // Constructed manual-reset, so a single release stays signalled.
    juce::WaitableEvent released { true };
    mutable std::mutex mutex;
    juce::String lastRequest;
};
