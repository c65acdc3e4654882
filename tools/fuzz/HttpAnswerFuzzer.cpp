// libFuzzer target for what the HTTP layer hands the services: the update feed's answer and
// the support endpoint's answer, as status code and body bytes (decoded as the HTTP layer
// decodes them), without any network. Input: one byte picks the answer (even: update
// feed, odd: support), two bytes the status code (0..599), one byte the running version,
// the rest the body.
// Besides crashes and sanitizer reports it stops when an update offer carries an address
// that is not a well-formed https address, offers a version that is not newer, or when the
// support sentence is not one line of at most 300 characters.

#include "FuzzSupport.h"

#include "kit/platform/HttpRequest.h"
#include "kit/platform/WebAddress.h"
#include "kit/services/SupportRequestClient.h"
#include "kit/platform/SafeJson.h"
#include "kit/services/UpdateChecker.h"
#include "kit/services/UpdateFeed.h"

namespace
{
using kadrofuzz::require;

const char* const runningVersions[] = { "1.0.0", "1.4", "0.9.12", "2", "v1.2.3", "1.0.0-beta", "" };

void checkAddress (const juce::String& url)
{
    require (url.isEmpty() || (url.startsWithIgnoreCase ("https://") && ostrel::WebAddress::isAllowed (url)),
             "an offered address is a well-formed https address");
}

void updateFeed (const ostrel::HttpResponse& response, const juce::String& version)
{
    // as the checker takes an answer: a 2xx whose body is a JSON object, else nothing changes
    juce::var document;
    if (! response.isSuccess() || SafeJson::parse (response.body, document).failed() || ! SafeJson::isObject (document))
        return;

    const auto offer = ostrel::readUpdateFeed (document, version);
    checkAddress (offer.downloadUrl);
    checkAddress (offer.releaseNotesUrl);

    if (offer.updateAvailable)
        require (offer.downloadUrl.isNotEmpty() && ostrel::compareVersions (offer.latestVersion, version) > 0,
                 "an offer is newer and has a download address");

    const auto there = ostrel::compareVersions (offer.latestVersion, version);
    require (there == -ostrel::compareVersions (version, offer.latestVersion), "version order is antisymmetric");
    require (ostrel::compareVersions (offer.latestVersion, offer.latestVersion) == 0,
             "a version equals itself");
}

void supportAnswer (const ostrel::HttpResponse& response)
{
    const auto answer = ostrel::interpretSupportAnswer (response.statusCode, response.body);

    require (answer.statusCode == response.statusCode, "the status is kept");
    require (! answer.ok || (response.statusCode >= 200 && response.statusCode <= 299), "only a 2xx answer is a success");
    require (answer.message.isNotEmpty() && answer.message.length() <= 300, "the sentence is there and short");

    for (auto c : answer.message)
        require (c >= 0x20 && c != 0x7f, "the sentence is one line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 17))
        return 0;

    kadrofuzz::Bytes in (data, size);
    const bool support = (in.byte() & 1) != 0;

    ostrel::HttpResponse response;
    response.answered = true;
    response.statusCode = in.word() % 600;
    const juce::String version (runningVersions[in.byte() % std::size (runningVersions)]);
    const auto body = in.rest();
    // as the HTTP layer decodes a body
    response.body = ostrel::HttpRequest::decodeBody (body.getData(), body.getSize());

    if (support)
        supportAnswer (response);
    else
        updateFeed (response, version);

    return 0;
}
