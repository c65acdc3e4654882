#include "support/LocalHttpServer.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    juce::File serverScript()
    {
        return juce::File (KADRO_TEST_FIXTURES).getSiblingFile ("support").getChildFile ("http_test_server.py");
    }

    /** Runs a program to its end; true when it exited with 0. */
    bool runToEnd (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        if (! process.start (arguments, 0))
            return false;

        process.waitForProcessToFinish (60000);
        return process.getExitCode() == 0;
    }
}

LocalHttpServer::LocalHttpServer (const juce::String& routesJson, const Tls& tls)
{
    routesFile.getFile().replaceWithText (routesJson);
    logFile.getFile().create();
    secure = tls.certificate != juce::File();

    juce::StringArray arguments { "python3", serverScript().getFullPathName(),
                                  routesFile.getFile().getFullPathName(), logFile.getFile().getFullPathName() };
    if (secure)
        arguments.addArray ({ tls.certificate.getFullPathName(), tls.key.getFullPathName() });

    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (const_cast<char*> (a.toRawUTF8()));
    argv.push_back (nullptr);

    int out[2];
    if (pipe (out) != 0)
        return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    posix_spawn_file_actions_addclose (&actions, out[0]);

    const int spawned = posix_spawnp (&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (out[1]);

    if (spawned != 0)
    {
        pid = -1;
        close (out[0]);
        return;
    }

    // The script prints its port once it listens; a bounded wait for that line.
    juce::String line;
    for (int attempt = 0; attempt < 200 && ! line.containsChar ('\n'); ++attempt)
    {
        pollfd p { out[0], POLLIN, 0 };
        if (poll (&p, 1, 100) <= 0)
            continue;

        char buffer[64];
        const auto got = read (out[0], buffer, sizeof (buffer));
        if (got <= 0)
            break;
        line += juce::String (buffer, (size_t) got);
    }
    close (out[0]);

    port = line.trim().getIntValue();
}

LocalHttpServer::~LocalHttpServer()
{
    if (pid > 0)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

juce::String LocalHttpServer::baseUrl() const
{
    return juce::String (secure ? "https" : "http") + "://127.0.0.1:" + juce::String (port);
}

juce::Array<juce::var> LocalHttpServer::requests() const
{
    juce::Array<juce::var> result;
    juce::StringArray lines;
    lines.addLines (logFile.getFile().loadFileAsString());

    for (const auto& l : lines)
        if (l.isNotEmpty())
            if (auto v = juce::JSON::parse (l); v.isObject())
                result.add (v);

    return result;
}

bool LocalHttpServer::waitForRequests (int count, int timeoutMs) const
{
    for (int waited = 0; waited <= timeoutMs; waited += 20)
    {
        if (requests().size() >= count)
            return true;
        juce::Thread::sleep (20);
    }

    return false;
}

//==============================================================================
TestCertificates::TestCertificates()
    : folder (juce::File::createTempFile ("kadro-test-certs"))
{
    folder.createDirectory();
    const auto f = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    juce::File (f ("server.ext")).replaceWithText ("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n", false, false, "\n");

    valid = runToEnd ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=Kadro Test Authority", "-keyout", f ("ca.key"), "-out", f ("ca.pem") })
         && runToEnd ({ "openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                        "-keyout", f ("server.key"), "-out", f ("server.csr") })
         && runToEnd ({ "openssl", "x509", "-req", "-in", f ("server.csr"), "-CA", f ("ca.pem"), "-CAkey", f ("ca.key"),
                        "-CAcreateserial", "-days", "2", "-extfile", f ("server.ext"), "-out", f ("server.pem") })
         && runToEnd ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", f ("self.key"), "-out", f ("self.pem") });
}

TestCertificates::~TestCertificates()
{
    folder.deleteRecursively();
}

juce::File TestCertificates::authority() const                  { return folder.getChildFile ("ca.pem"); }
LocalHttpServer::Tls TestCertificates::signedByAuthority() const { return { folder.getChildFile ("server.pem"), folder.getChildFile ("server.key") }; }
LocalHttpServer::Tls TestCertificates::selfSigned() const        { return { folder.getChildFile ("self.pem"), folder.getChildFile ("self.key") }; }

//==============================================================================
CapturingLogger::CapturingLogger()
{
    previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (this);
}

CapturingLogger::~CapturingLogger()
{
    juce::Logger::setCurrentLogger (previous);
}

bool CapturingLogger::contains (const juce::String& text) const
{
    const juce::ScopedLock sl (lock);
    for (const auto& l : lines)
        if (l.contains (text))
            return true;
    return false;
}

void CapturingLogger::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    lines.add (message);
}
