#include "kit/platform/HttpRequest.h"

#include "kit/platform/WebAddress.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace ostrel
{

namespace
{
    std::atomic<int> callCount { 0 };

    std::mutex certificateLock;
    juce::String certificateAuthorityFile;   // guarded by certificateLock

    bool initialiseCurl()
    {
        static const bool ok = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return ok;
    }

    struct Transfer
    {
        const std::atomic<bool>* abort = nullptr;
        size_t maxBytes = 0;
        juce::MemoryOutputStream received;
        bool tooLarge = false;
    };

    size_t writeBody (char* data, size_t size, size_t count, void* userData)
    {
        auto& transfer = *static_cast<Transfer*> (userData);
        const size_t bytes = size * count;

        if (transfer.received.getDataSize() + bytes > transfer.maxBytes)
        {
            transfer.tooLarge = true;
            return 0;   // ends the transfer with a write error
        }

        transfer.received.write (data, bytes);
        return bytes;
    }

    int onProgress (void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto& transfer = *static_cast<Transfer*> (userData);
        return transfer.abort->load() ? 1 : 0;
    }

    struct EasyDeleter   { void operator() (CURL* c) const            { curl_easy_cleanup (c); } };
    struct MultiDeleter  { void operator() (CURLM* m) const           { curl_multi_cleanup (m); } };
    struct ListDeleter   { void operator() (curl_slist* l) const      { curl_slist_free_all (l); } };

    HttpResponse failure (const juce::String& why)
    {
        HttpResponse response;
        response.error = why;
        return response;
    }
}

HttpResponse HttpRequest::perform() const
{
    const std::atomic<bool> never { false };
    return perform (never);
}

HttpResponse HttpRequest::perform (const std::atomic<bool>& abort) const
{
    ++callCount;

    if (! WebAddress::isAllowed (url))
        return failure ("address refused");

    if (! initialiseCurl())
        return failure ("network library unavailable");

    std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi (curl_multi_init());
    if (easy == nullptr || multi == nullptr)
        return failure ("network library unavailable");

    Transfer transfer;
    transfer.abort = &abort;
    transfer.maxBytes = maxResponseBytes;

    auto* c = easy.get();
    const bool loopback = WebAddress::isLoopback (url);

    curl_easy_setopt (c, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (c, CURLOPT_PROTOCOLS_STR, loopback ? "http,https" : "https");
    curl_easy_setopt (c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (c, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, connectTimeoutMs));
    curl_easy_setopt (c, CURLOPT_TIMEOUT_MS, (long) juce::jmax (1, deadlineMs));
    curl_easy_setopt (c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (c, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) maxResponseBytes);
    curl_easy_setopt (c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt (c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt (c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt (c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt (c, CURLOPT_NOPROGRESS, 0L);

    if (loopback)
        curl_easy_setopt (c, CURLOPT_NOPROXY, "*");   // a user's proxy never sees a local test server

    juce::String caFile;
    {
        const std::lock_guard<std::mutex> sl (certificateLock);
        caFile = certificateAuthorityFile;
    }
    if (caFile.isNotEmpty())
    {
        curl_easy_setopt (c, CURLOPT_CAINFO, caFile.toRawUTF8());
        curl_easy_setopt (c, CURLOPT_CAPATH, nullptr);
    }

    curl_slist* rawHeaders = nullptr;
    for (const auto& line : headers)
        rawHeaders = curl_slist_append (rawHeaders, line.toRawUTF8());
    rawHeaders = curl_slist_append (rawHeaders, "Expect:");   // no 1 s pause before larger bodies
    std::unique_ptr<curl_slist, ListDeleter> headerList (rawHeaders);
    curl_easy_setopt (c, CURLOPT_HTTPHEADER, headerList.get());

    if (method == Method::post)
    {
        const char* utf8 = body.toRawUTF8();
        curl_easy_setopt (c, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getNumBytesAsUTF8());
        curl_easy_setopt (c, CURLOPT_COPYPOSTFIELDS, utf8);
    }

    if (curl_multi_add_handle (multi.get(), c) != CURLM_OK)
        return failure ("network library unavailable");

    // The multi interface lets the abort flag be looked at every 100 ms, even while a name
    // is resolved or a connection waits, where a progress callback may be a second apart.
    bool aborted = false;
    for (int running = 1; running > 0;)
    {
        if (abort.load())
        {
            aborted = true;
            break;
        }

        if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
            break;

        if (running > 0)
            curl_multi_poll (multi.get(), nullptr, 0, 100, nullptr);
    }

    CURLcode result = CURLE_FAILED_INIT;
    int messagesLeft = 0;
    while (auto* message = curl_multi_info_read (multi.get(), &messagesLeft))
        if (message->msg == CURLMSG_DONE && message->easy_handle == c)
            result = message->data.result;

    curl_multi_remove_handle (multi.get(), c);

    HttpResponse response;
    long status = 0;
    curl_easy_getinfo (c, CURLINFO_RESPONSE_CODE, &status);

    if (aborted || result == CURLE_ABORTED_BY_CALLBACK)
    {
        response.aborted = true;
        response.error = "aborted";
        return response;
    }

    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
    {
        response.tooLarge = true;
        response.error = "answer too large";
        return response;
    }

    if (result != CURLE_OK)
    {
        response.statusCode = (int) status;
        response.error = curl_easy_strerror (result);
        return response;
    }

    response.answered = true;
    response.statusCode = (int) status;
    response.body = decodeBody (transfer.received.getData(), transfer.received.getDataSize());
    return response;
}

juce::String HttpRequest::decodeBody (const void* data, size_t size)
{
    return size == 0 ? juce::String() : juce::String::createStringFromData (data, (int) size);
}

int HttpRequest::getCallCount() noexcept
{
    return callCount.load();
}

void HttpRequest::setCertificateAuthorityForTesting (const juce::File& caFile)
{
    const std::lock_guard<std::mutex> sl (certificateLock);
    certificateAuthorityFile = caFile == juce::File() ? juce::String() : caFile.getFullPathName();
}

} // namespace ostrel
