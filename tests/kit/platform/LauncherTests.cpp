/*
 * Checks that Launcher passes https addresses, folders and documents on to a program called
 * xdg-open and refuses everything else the tests offer. A fake xdg-open, placed first on PATH,
 * writes down what it was given, so the tests can tell a launch from a refusal and see how the
 * arguments were split. PATH belongs to the whole process, so both tests put it back. The opener
 * may still be running when a call returns, so its record file is polled before it is compared.
 */
#include <gtest/gtest.h>

#include "kit/platform/Launcher.h"

#include <cstdlib>

using ostrel::Launcher;

namespace
{
    /** Puts a fake "xdg-open" first on PATH that appends its arguments, one per line, to
        a record file; PATH is restored afterwards. */
    class FakeOpener
    {
    public:
        FakeOpener()
        {
            // createTempFile only picks an unused name, so the folder has to be made before the
            // script can be written into it.
            folder.createDirectory();
            auto script = folder.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                    + record().getFullPathName() + "'; done\n", false, false, "\n");
            script.setExecutePermission (true);

            // The old value is copied because setenv may invalidate the pointer that getenv
            // returned.
            const auto* path = getenv ("PATH");
            oldPath = path != nullptr ? path : "";
            // The old PATH stays behind the new folder, so other programs can still be found.
            setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        }

        ~FakeOpener()
        {
            setenv ("PATH", oldPath.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        juce::File record() const   { return folder.getChildFile ("record.txt"); }

        /** The recorded lines once at least count have arrived (bounded wait). */
        juce::StringArray waitForLines (int count) const
        {
            juce::StringArray lines;
            // 500 rounds of 20 ms wait about ten seconds at most; after that the caller gets what
            // has arrived and its comparison fails.
            for (int attempt = 0; attempt < 500; ++attempt)
            {
                // Each round reads the whole file again, so lines from the round before must go or
                // they would count twice.
                lines.clear();
                lines.addLines (record().loadFileAsString());
                lines.removeEmptyStrings();
                if (lines.size() >= count)
                    break;
                juce::Thread::sleep (20);
            }
            return lines;
        }

        juce::File folder { juce::File::createTempFile ("kadro-opener") };

    private:
        juce::String oldPath;
    };
}

TEST (Launcher, HandsOnlySafeAddressesToXdgOpenAsOneArgument)
{
    FakeOpener opener;
    // This file appears only if a shell runs one of the touch commands hidden in the addresses
    // below.
    const auto marker = opener.folder.getChildFile ("ran");

    const juce::String hostile[] = {
        "https://example.org/download/$(touch " + marker.getFullPathName() + ")",
        "https://example.org/`touch " + marker.getFullPathName() + "`",
        "https://example.org/\"; touch " + marker.getFullPathName() + "; \"",
        "file:///etc/passwd",
        "/usr/bin/xterm",
        "http://example.org/plain",
        "--help",
    };

    for (const auto& url : hostile)
    {
        SCOPED_TRACE (url);
        EXPECT_FALSE (Launcher::openUrlInBrowser (url));
    }

    const juce::String safe ("https://example.org/download?v=1.4.0&os=linux#notes");
    EXPECT_TRUE (Launcher::openUrlInBrowser (safe));
    EXPECT_TRUE (Launcher::openFolder (opener.folder));
    // Split at its blanks, this path would be recorded as three lines, and a shell would try to
    // run the part in $(...).
    const auto notices = opener.folder.getChildFile ("third party $(notices).txt");
    ASSERT_TRUE (notices.replaceWithText ("notices"));
    EXPECT_TRUE (Launcher::openDocument (notices));

    auto lines = opener.waitForLines (3);
    juce::StringArray expected { safe, opener.folder.getFullPathName(), notices.getFullPathName() };
    lines.sort (false);
    expected.sort (false);
    EXPECT_EQ (lines, expected);   // the two openers run side by side: any order
    EXPECT_FALSE (marker.exists());

    EXPECT_FALSE (Launcher::openFolder (opener.folder.getChildFile ("missing")));
    EXPECT_FALSE (Launcher::openFolder (juce::File()));
    EXPECT_FALSE (Launcher::openDocument (opener.folder));   // a folder is not a document
    EXPECT_FALSE (Launcher::openDocument (opener.folder.getChildFile ("missing.txt")));
    EXPECT_FALSE (Launcher::openDocument (juce::File()));
}

TEST (Launcher, FailsWithoutAnOpener)
{
    const auto* path = getenv ("PATH");
    const juce::String oldPath = path != nullptr ? path : "";
    const auto empty = juce::File::createTempFile ("kadro-empty");
    empty.createDirectory();

    setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);
    // The result is kept so that PATH is restored and the folder removed before anything is
    // checked.
    const bool opened = Launcher::openUrlInBrowser ("https://example.org/");
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    empty.deleteRecursively();

    EXPECT_FALSE (opened);
}
