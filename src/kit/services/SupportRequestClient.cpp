/*
 * Sends one support request at a time as a JSON POST from a background thread and hands the
 * outcome to the caller's completion on the message thread. send stores the request and its
 * completion under the lock and starts the thread. run then builds the body, posts it, has
 * interpretSupportAnswer turn status and body into a response, and passes that to complete. The
 * abortRequest flag is shared with the HTTP call, so cancel can reach a request under way.
 */
#include "kit/services/SupportRequestClient.h"

#include "kit/platform/HttpRequest.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/ThreadStop.h"

namespace ostrel
{

const char* const SupportRequestClient::couldNotReachMessage = "Could not reach OSTREL support. Check your connection and try again.";

namespace
{
    /** A server's sentence as one line of at most 300 characters, without controls. */
    juce::String oneLine (const juce::String& text)
    {
        juce::String line;
        for (auto c : text)
            line += (c < 0x20 || c == 0x7f) ? juce::juce_wchar (' ') : c;

        // Cutting at 300 characters can leave a space at the end, hence the second trim.
        return line.trim().substring (0, 300).trim();
    }
}

juce::String buildSupportPayload (const SupportRequest& r)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("schema", 1);
    payload->setProperty ("reply_email", r.replyEmail.trim());
    payload->setProperty ("message", r.message.trim());
    payload->setProperty ("product", r.productId.trim().toLowerCase());
    payload->setProperty ("product_name", r.productName.trim());
    payload->setProperty ("version", r.version.trim());
    payload->setProperty ("platform", r.platform.trim().toLowerCase());
    payload->setProperty ("format", r.pluginFormat.trim().toLowerCase());

    if (const auto daw = r.daw.trim(); daw.isNotEmpty())
        payload->setProperty ("daw", daw);

    if (const auto dawVersion = r.dawVersion.trim(); dawVersion.isNotEmpty())
        payload->setProperty ("daw_version", dawVersion);

    // Goes in untrimmed and as one string value, not as nested JSON; like the DAW fields, it is
    // left out when empty.
    if (r.projectJson.isNotEmpty())
        payload->setProperty ("project_json", r.projectJson);

    return SafeJson::toJsonText (juce::var (payload), true, 15);
}

SupportResponse interpretSupportAnswer (int statusCode, const juce::String& body)
{
    juce::var document;
    if (SafeJson::parse (body, document).failed())
        document = juce::var();

    SupportResponse response;
    response.statusCode = statusCode;
    // Needs both a 2xx status and an object whose "ok" is the boolean true: a 200 with "ok": 1, or
    // with a body that does not parse, counts as not sent.
    response.ok = statusCode >= 200 && statusCode <= 299
               && SafeJson::isObject (document) && document.getProperty ("ok", {}).isBool() && (bool) document.getProperty ("ok", {});
    response.requestId = SafeJson::isObject (document) ? SafeJson::toText (document.getProperty ("requestId", {})).trim() : juce::String();

    // 429 must be tested first, or the branch for everything below 500 would give it the general
    // text.
    if (statusCode == 429)
        response.message = "Too many support requests. Please wait a minute and try again.";
    else if (statusCode < 500)
        response.message = response.ok ? "Message sent." : "The support request could not be sent.";
    else
        response.message = "OSTREL support is temporarily unavailable. Please try again.";

    // The server's own sentence wins whatever the status, so a 503 with a "message" shows that; a
    // blank one keeps the text chosen above.
    if (SafeJson::isObject (document))
        if (const auto serverMessage = oneLine (SafeJson::toText (document.getProperty ("message", {}))); serverMessage.isNotEmpty())
            response.message = serverMessage;

    return response;
}

juce::String supportPlatformName()
{
    return "linux";
}

juce::String hostApplicationVersion()
{
    return {};
}

//==============================================================================
SupportRequestClient::SupportRequestClient (juce::String endpoint, int timeout)
    : juce::Thread ("OstrelSupportRequest"),
      endpointUrl (std::move (endpoint)),
      timeoutMs (juce::jmax (1, timeout))
{
}

SupportRequestClient::~SupportRequestClient()
{
    // The wait is one second longer than the request's own deadline, leaving a request that runs
    // to its limit time to return.
    stopThreadWithoutKilling (*this, abortRequest, timeoutMs + 1000);

    const juce::ScopedLock sl (lock);
    completion = nullptr;
}

bool SupportRequestClient::send (const SupportRequest& request, Completion newCompletion)
{
    // A cancelled run still counts as running until its thread has returned, so a new send is
    // refused until then.
    if (isThreadRunning() || ! newCompletion)
        return false;

    {
        const juce::ScopedLock sl (lock);
        pending = request;
        completion = std::move (newCompletion);
    }

    // A flag left set by an earlier cancel would abort the new request, so it is cleared before
    // the thread starts.
    abortRequest = false;

    if (startThread())
        return true;

    // No thread will take the completion now; it is released here and false tells the caller that
    // it will not be called.
    const juce::ScopedLock sl (lock);
    completion = nullptr;
    return false;
}

void SupportRequestClient::cancel()
{
    signalThreadShouldExit();
    abortRequest = true;
}

void SupportRequestClient::run()
{
    SupportRequest request;
    {
        const juce::ScopedLock sl (lock);
        request = pending;
    }

    if (endpointUrl.isEmpty())
    {
        complete ({ false, 0, couldNotReachMessage, {} });
        return;
    }

    HttpRequest http;
    http.method = HttpRequest::Method::post;
    http.url = endpointUrl;
    http.headers = { "Accept: application/json", "Content-Type: application/json", "X-Ostrel-Client: plugin-support/1" };
    http.body = buildSupportPayload (request);
    http.connectTimeoutMs = timeoutMs;
    http.deadlineMs = timeoutMs;

    const auto answer = http.perform (abortRequest);

    // Tested before the unanswered case, so that a cancelled request ends silently instead of
    // being reported as a connection failure.
    if (threadShouldExit() || answer.aborted)
        return;

    if (! answer.answered)
    {
        complete ({ false, answer.statusCode, couldNotReachMessage, {} });
        return;
    }

    complete (interpretSupportAnswer (answer.statusCode, answer.body));
}

void SupportRequestClient::complete (const SupportResponse& response)
{
    Completion taken;
    {
        const juce::ScopedLock sl (lock);
        // The swap leaves the member empty, so each completion is taken at most once, and none
        // after the destructor has cleared it.
        std::swap (taken, completion);
    }

    // Posted outside the lock; the call owns the callback and a copy of the response and uses no
    // member of this client.
    if (taken)
        juce::MessageManager::callAsync ([taken = std::move (taken), response] { taken (response); });
}

} // namespace ostrel
