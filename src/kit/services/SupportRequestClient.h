#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace ostrel
{

/** One support request of the user, as the support dialog fills it in. */
struct SupportRequest
{
    juce::String replyEmail;
    juce::String message;
    juce::String productId;
    juce::String productName;
    juce::String version;
    juce::String platform;        // supportPlatformName()
    juce::String pluginFormat;
    juce::String daw;
    juce::String dawVersion;      // empty when unknown
    juce::String projectJson;     // empty when the user did not attach the project
};

/** What became of a support request, with the sentence to show the user. */
struct SupportResponse
{
    bool ok = false;
    int statusCode = 0;           // 0 when no answer arrived
    juce::String message;
    juce::String requestId;       // the server's reference, or empty
};

/** The request's JSON text (multi-line): trimmed fields, product, platform and format in
    lower case, empty daw, daw_version and project_json left out. */
juce::String buildSupportPayload (const SupportRequest& request);

/** The SupportResponse an answer makes: the sentence by status unless the server's own
    "message" is there (one line, at most 300 characters). */
SupportResponse interpretSupportAnswer (int statusCode, const juce::String& body);

/** "linux". */
juce::String supportPlatformName();

/** The host application's version. Linux executables carry no version resource, so
    this is always empty (the request then leaves "daw_version" out). */
juce::String hostApplicationVersion();

/** Sends one support request to the maker's support endpoint on a background thread
    and hands the answer to a completion on the message thread.

    Only one request is in flight at a time. The transfer is bounded by the time-out
    (as a deadline) and a size cap, redirects are not followed (a redirect could carry
    the e-mail, the message and the project elsewhere), and a stop aborts it at once.

    Thread: send, cancel and the destructor on the message thread; the request on the
    "OstrelSupportRequest" thread. The pending request and the completion are guarded by
    the client's lock.
*/
class SupportRequestClient : public juce::Thread
{
public:
    using Completion = std::function<void (const SupportResponse&)>;

    /** endpointUrl empty: every send completes at once with the "could not reach"
        sentence, without touching the network. */
    SupportRequestClient (juce::String endpointUrl, int timeoutMs);
    ~SupportRequestClient() override;

    /** False (dropping both) while a request is in flight or when completion is empty;
        otherwise starts sending and returns true. */
    bool send (const SupportRequest& request, Completion completion);

    /** Abandons the running request: it ends without a completion. */
    void cancel();

    static const char* const couldNotReachMessage;

private:
    void run() override;
    void complete (const SupportResponse& response);

    const juce::String endpointUrl;
    const int timeoutMs;
    std::atomic<bool> abortRequest { false };

    juce::CriticalSection lock;
    SupportRequest pending;   // guarded by lock
    Completion completion;    // guarded by lock

    JUCE_DECLARE_NON_COPYABLE (SupportRequestClient)
};

} // namespace ostrel
