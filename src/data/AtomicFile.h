/*
 * Replaces text files by way of a temporary file and reads regular files up to a size limit, using
 * POSIX calls. A replacement is written and flushed under a hidden temporary name, then renamed
 * over the target, so other readers see either the old or the new content under that name.
 */
#pragma once
// Temporary stand-in until the shared data layer lands; removed before merging it.
#include <juce_core/juce_core.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct SafeFile
{
    static juce::Result replaceFileContent (const juce::File& target, const juce::String& text, int permissions)
    {
        // Placed in the target's own directory because rename cannot cross file systems.
        auto temp = target.getParentDirectory().getChildFile ("." + target.getFileName() + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
        // O_EXCL makes an existing name fail instead of being overwritten. The umask can strip
        // bits from the mode given here, which is why fchmod sets it again.
        int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
        if (fd < 0) return juce::Result::fail ("create");
        auto utf8 = text.toStdString();
        // The flush comes before the rename, so the target name is not switched to data that
        // failed to reach storage.
        bool ok = ::write (fd, utf8.data(), utf8.size()) == (ssize_t) utf8.size() && ::fsync (fd) == 0;
        ::fchmod (fd, (mode_t) permissions);
        ::close (fd);
        if (ok && ::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return juce::Result::ok();
        ::unlink (temp.getFullPathName().toRawUTF8());
        return juce::Result::fail ("write");
    }

    struct ReadResult { juce::Result result = juce::Result::ok(); juce::MemoryBlock data; bool tooLarge = false; bool missing = false; };

    static ReadResult readFileBounded (const juce::File& file, size_t maxBytes)
    {
        ReadResult r;
        // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOFOLLOW
        // refuses a symbolic link as the last path component.
        int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) { r.result = juce::Result::fail ("open"); return r; }
        struct stat st {};
        // Checks the opened descriptor, not the path, so the answer holds for the very file being
        // read.
        if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode)) { ::close (fd); r.result = juce::Result::fail ("not regular"); return r; }
        char buffer[65536];
        for (;;)
        {
            auto n = ::read (fd, buffer, sizeof (buffer));
            if (n <= 0) break;
            r.data.append (buffer, (size_t) n);
            // Checked after each chunk, so the buffer exceeds the limit by at most 65536 bytes.
            // Exactly maxBytes is accepted; one more discards everything.
            if (r.data.getSize() > maxBytes) { r.tooLarge = true; r.data.reset(); r.result = juce::Result::fail ("too large"); break; }
        }
        ::close (fd);
        return r;
    }

    static bool isHiddenName (const juce::String& name) { return name.startsWithChar ('.'); }
};
