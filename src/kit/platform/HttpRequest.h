#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>

namespace ostrel
{

/** What came back from one HTTP request. */
struct HttpResponse
{
    bool answered = false;    // a whole HTTP answer arrived, whatever its status
    int statusCode = 0;       // 0 when nothing arrived
    juce::String body;        // the answer's body as UTF-8 text
    juce::String error;       // why there is no answer; empty when answered
    bool aborted = false;     // ended by the abort flag
    bool tooLarge = false;    // the body was longer than the cap: no answer

    bool isSuccess() const noexcept   { return answered && statusCode >= 200 && statusCode <= 299; }
};

/** One HTTP request of the kit's services, done on the calling thread with libcurl.

    The services talk to the network only through here, so the rules hold in one place:
    - only addresses WebAddress allows (https, or plain http to a loopback host);
    - no redirect is followed: a 3xx is the answer;
    - certificate and host-name checks stay on;
    - the whole transfer ends by deadlineMs, however slowly a server trickles;
    - a body longer than maxResponseBytes is no answer;
    - the abort flag is looked at least every 100 ms, so an owner that sets it and then
      waits for its thread sees the request end at once;
    - nothing is logged: bodies hold e-mail addresses and projects.

    Thread: any; each call uses its own connection. A blocking call: never on the audio
    or message thread.
*/
struct HttpRequest
{
    enum class Method { get, post };

    Method method = Method::get;
    juce::String url;
    juce::StringArray headers;            // whole lines, "Name: value"
    juce::String body;                    // sent as UTF-8 with a POST
    int connectTimeoutMs = 10000;
    int deadlineMs = 10000;               // the whole transfer, connection included
    size_t maxResponseBytes = 64 * 1024;

    /** Performs the request; abort may be set from any thread to end it early. */
    HttpResponse perform (const std::atomic<bool>& abort) const;
    HttpResponse perform() const;

    /** A body's bytes as text, decoded as the per-user files are: UTF-8 when the bytes are
        valid UTF-8, else Windows-1252. A String holding a broken UTF-8 sequence makes the
        JSON parser step past characters (and past the end), so none is ever made. */
    static juce::String decodeBody (const void* data, size_t size);

    /** Calls of perform() since the process started, refused ones included. Tests use it
        to prove a configuration never reaches the network. */
    static int getCallCount() noexcept;

    /** Makes https trust only the certificate authorities in caFile (a PEM file) instead
        of the system's. A File() restores the system's. For tests with a local server. */
    static void setCertificateAuthorityForTesting (const juce::File& caFile);
};

} // namespace ostrel
