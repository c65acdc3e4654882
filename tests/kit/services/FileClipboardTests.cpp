#include <gtest/gtest.h>

#include "kit/services/FileClipboard.h"
#include "support/MessagePump.h"

using ostrel::FileClipboard;

TEST (FileClipboard, RefusesAMissingEmptyOrFolderFileLaterNotAtOnce)
{
    juce::TemporaryFile empty (".mid");
    ASSERT_TRUE (empty.getFile().create());

    for (const auto& file : { empty.getFile(), empty.getFile().getSiblingFile ("missing.mid"), juce::File(),
                              juce::File::getSpecialLocation (juce::File::tempDirectory) })
    {
        SCOPED_TRACE (file.getFullPathName());
        std::optional<FileClipboard::Result> result;
        FileClipboard::copyFile (file, nullptr, [&] (FileClipboard::Result r) { result = r; });

        EXPECT_FALSE (result.has_value());   // never inside the call
        ASSERT_TRUE (pumpMessagesUntil ([&] { return result.has_value(); }));
        EXPECT_FALSE (result->ok);
        EXPECT_EQ (result->method, "validation");
        EXPECT_EQ (result->message, "The MIDI file is missing or empty.");
    }

    FileClipboard::copyFile (empty.getFile(), nullptr, {});   // no completion is fine too
    pumpPendingMessages();
}

TEST (FileClipboard, StatusTexts)
{
    EXPECT_EQ (ostrel::describeClipboardResult ({ true, "X11 CLIPBOARD", {} }, "Pattern"),
               "Pattern MIDI file copied to clipboard.");
    EXPECT_EQ (ostrel::describeClipboardResult ({ false, "validation", "The MIDI file is missing or empty." }, "Pattern"),
               "Could not copy Pattern MIDI file. The MIDI file is missing or empty. Use Save to Disk.");
}
