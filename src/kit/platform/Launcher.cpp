#include "kit/platform/Launcher.h"

#include "kit/platform/WebAddress.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel
{

namespace
{
    /** The program's full path from the first folder of PATH that holds it as an
        executable file; empty when none does. */
    juce::String findOnPath (const juce::String& name)
    {
        const auto* path = getenv ("PATH");
        const auto folders = juce::StringArray::fromTokens (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin", ":", "");

        for (const auto& folder : folders)
        {
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (name);
            if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate.getFullPathName();
        }

        return {};
    }

    /** Starts "xdg-open argument" in its own session and reaps the intermediate child.
        Everything the children need is prepared before fork(): between fork() and exec
        only async-signal-safe calls are made. */
    bool runOpener (const juce::String& argument)
    {
        const auto program = findOnPath ("xdg-open");
        if (program.isEmpty())
            return false;

        char* const argv[] = { const_cast<char*> (program.toRawUTF8()),
                               const_cast<char*> (argument.toRawUTF8()),
                               nullptr };

        sigset_t noSignalsBlocked;
        sigemptyset (&noSignalsBlocked);

        // The pipe tells whether exec succeeded: it closes on exec, or carries errno.
        int report[2];
        if (pipe2 (report, O_CLOEXEC) != 0)
            return false;

        const pid_t child = fork();
        if (child < 0)
        {
            close (report[0]);
            close (report[1]);
            return false;
        }

        if (child == 0)
        {
            setsid();

            const pid_t opener = fork();
            if (opener == 0)
            {
                sigprocmask (SIG_SETMASK, &noSignalsBlocked, nullptr);
                close_range (3, ~0u, CLOSE_RANGE_CLOEXEC);   // the host's files stay with the host

                if (const int devNull = open ("/dev/null", O_RDWR); devNull >= 0)
                {
                    dup2 (devNull, 0);
                    dup2 (devNull, 1);
                    dup2 (devNull, 2);
                }

                execv (argv[0], argv);
                const int error = errno;
                [[maybe_unused]] const auto written = write (report[1], &error, sizeof (error));
                _exit (127);
            }

            if (opener < 0)
            {
                const int error = errno;
                [[maybe_unused]] const auto written = write (report[1], &error, sizeof (error));
                _exit (1);
            }

            _exit (0);
        }

        close (report[1]);

        int status = 0;
        pid_t reaped = -1;
        do { reaped = waitpid (child, &status, 0); } while (reaped < 0 && errno == EINTR);
        const bool childOk = reaped < 0 ? errno == ECHILD   // a host that ignores SIGCHLD reaps it itself
                                        : WIFEXITED (status) && WEXITSTATUS (status) == 0;

        int error = 0;
        ssize_t got = 0;
        do { got = read (report[0], &error, sizeof (error)); } while (got < 0 && errno == EINTR);
        close (report[0]);

        return got == 0 && childOk;
    }

    bool hasControlCharacters (const juce::String& text)
    {
        for (auto c : text)
            if (c < 0x20 || c == 0x7f)
                return true;

        return false;
    }
}

bool Launcher::openUrlInBrowser (const juce::String& url)
{
    return WebAddress::isAllowed (url) && runOpener (url);
}

bool Launcher::openFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (! juce::File::isAbsolutePath (path) || hasControlCharacters (path) || ! folder.isDirectory())
        return false;

    return runOpener (path);
}

bool Launcher::openDocument (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (! juce::File::isAbsolutePath (path) || hasControlCharacters (path) || ! file.existsAsFile())
        return false;

    return runOpener (path);
}

} // namespace ostrel
