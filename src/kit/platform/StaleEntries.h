#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>
#include <vector>

/** What a clean-up may remove from a folder: the names of the entries of the folder open
    at folderFd that this user owns, whose own type (a link is never followed) is type
    (S_IFREG or S_IFDIR), last modified before modifiedBefore, and that nameMatches
    accepts. Raw names, as a name need not be valid UTF-8; empty when the folder cannot be
    listed. folderFd stays open.

    Thread: any. */
std::vector<std::string> staleOwnEntries (int folderFd, mode_t type, juce::Time modifiedBefore,
                                          bool (*nameMatches) (const char* name));
