#pragma once

#include "kit/ui/HelpDialog.h"

/** Kadro's help contents: the sections, the assistant paragraph, the credit of the pattern
    collection and the maker's pages (links empty unless the build names their addresses). */
ostrel::HelpDialog::Config makeKadroHelpContent();

/** The third-party notices shipped beside the plug-in binary (inside the VST3 bundle's
    Resources folder, or beside the Standalone program); a nonexistent file when missing. */
juce::File findShippedThirdPartyNotices();

/** Kadro's "Help & Privacy" panel: the kit's help dialog with Kadro's contents. The editor
    owns one, shows it from its "?" button and feeds it the instance id, the consent and the
    update state. Thread: message thread only. */
class HelpComponent : public ostrel::HelpDialog
{
public:
    HelpComponent();

    /** The notice shows version only when url is not empty; then the panel lays out again. */
    void setUpdateNotice (const juce::String& version, const juce::String& url)   { setUpdateInfo (version, url); }
};
