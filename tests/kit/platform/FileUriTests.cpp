#include <gtest/gtest.h>

#include "kit/platform/FileUri.h"

TEST (FileUri, EncodesEverythingButUnreservedCharactersAndSlashes)
{
    struct Case { const char* path; const char* expected; };
    const Case cases[] = {
        { "/tmp/a.mid",                               "file:///tmp/a.mid" },
        { "/home/u/Ostrel MIDI Exports/Verse 1.mid",  "file:///home/u/Ostrel%20MIDI%20Exports/Verse%201.mid" },
        { "/x/100%#?;&'()+,=$!*[]@:.mid",             "file:///x/100%25%23%3F%3B%26%27%28%29%2B%2C%3D%24%21%2A%5B%5D%40%3A.mid" },
        { "/x/Café ünï/€.mid",                        "file:///x/Caf%C3%A9%20%C3%BCn%C3%AF/%E2%82%AC.mid" },
        { "/x/a-b_c~d.mid",                           "file:///x/a-b_c~d.mid" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ostrel::fileUriFor (juce::File (juce::String (juce::CharPointer_UTF8 (c.path)))), c.expected) << c.path;

    EXPECT_EQ (ostrel::fileUriFor (juce::File()), "");
}
