#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** A scripted HTTP or HTTPS server on 127.0.0.1, run by tests/support/http_test_server.py
    in a child process that lives as long as this object. Routes are the script's JSON
    (path -> reply or list of replies); see the script for the reply fields.

    Thread: the test's.
*/
class LocalHttpServer
{
public:
    struct Tls
    {
        juce::File certificate;   // PEM chain the server presents
        juce::File key;
    };

    explicit LocalHttpServer (const juce::String& routesJson, const Tls& tls = {});
    ~LocalHttpServer();

    bool isRunning() const noexcept   { return port > 0; }

    /** "http://127.0.0.1:<port>" (or https). */
    juce::String baseUrl() const;

    /** Every request answered or being answered so far, oldest first: objects with
        "method", "path", "headers" (an object) and "body". */
    juce::Array<juce::var> requests() const;

    /** Waits until at least count requests arrived; false after timeoutMs. */
    bool waitForRequests (int count, int timeoutMs = 10000) const;

private:
    juce::TemporaryFile routesFile { ".json" };
    juce::TemporaryFile logFile { ".log" };
    bool secure = false;
    pid_t pid = -1;
    int port = 0;
};

/** A certificate authority and two server certificates for 127.0.0.1, made with the
    openssl command in a temporary folder: one signed by the authority, one self-signed. */
class TestCertificates
{
public:
    TestCertificates();
    ~TestCertificates();

    bool isValid() const noexcept   { return valid; }

    juce::File authority() const;                 // the CA's certificate (PEM)
    LocalHttpServer::Tls signedByAuthority() const;
    LocalHttpServer::Tls selfSigned() const;

private:
    juce::File folder;
    bool valid = false;
};

/** A juce::Logger that remembers every line while it is installed. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger();
    ~CapturingLogger() override;

    bool contains (const juce::String& text) const;

private:
    void logMessage (const juce::String& message) override;

    juce::Logger* previous = nullptr;
    mutable juce::CriticalSection lock;
    juce::StringArray lines;
};
