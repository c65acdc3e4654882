/*
 * Builds the contents of the help panel and hands them to the kit's dialog, which HelpComponent
 * derives from. The contents are assembled once, in the constructor, from fixed text, the service
 * addresses and the notices file found on disk. A change to any of these afterwards does not reach
 * a panel that already exists.
 */
#include "editor/HelpComponent.h"

#include "core/ServiceAddresses.h"

ostrel::HelpDialog::Config makeKadroHelpContent()
{
    ostrel::HelpDialog::Config config;
    config.productName = "Kadro";
    // A literal that does not follow the build's version number by itself, so the two have to be
    // kept in step by hand.
    config.version = "1.3.8";
    config.guideUrl = ServiceAddresses::userGuide();
    config.mcpDescription = "Connect an AI assistant to edit Kadro. Copy this instance ID so it can find your plugin.";
    config.websiteUrl = ServiceAddresses::website();
    config.communityUrl = ServiceAddresses::community();
    config.contactUrl = ServiceAddresses::contact();
    config.mcpSetupUrl = ServiceAddresses::mcpSetup();
    config.termsUrl = ServiceAddresses::terms();
    config.thirdPartyNoticesUrl = ServiceAddresses::thirdPartyNotices();
    // May be a file that does not exist, when no notices were shipped beside the binary.
    config.thirdPartyNoticesFile = findShippedThirdPartyNotices();
    config.creditText = "The built-in patterns refer to a public collection of drum patterns.";
    config.creditLinkText = "Drum pattern collection";
    config.creditLinkUrl = ServiceAddresses::patternCollection();

    // Each section has a title, a body text and a list of term and description pairs; the part a
    // section does not use stays empty. The shortcut texts repeat by hand what the editor does.
    // Write, revert, undo and redo are decided in EditorShortcuts::decide, so a change there needs
    // the same change here.
    config.sections = {
        { "Quick start",
          "1. Route Kadro's MIDI output to your drum instrument.\n2. Choose its MIDI kit in Outputs.\n"
          "3. Click + in Patterns, choose a preset, then press Play in your DAW.\n"
          "Try Speed at 1/16 with Auto-Advance off to loop one section.",
          {} },
        { "MIDI Kits", {},
          { { "Load a kit", "Click the kit name in Outputs, choose a kit, then Load kit." },
            { "Customize", "Choose Edit kit or + New kit. Use the play buttons to hear sounds." },
            { "Add a sound", "Select an instrument, click + Add sound, then play a key or pad, or click the onscreen keyboard." },
            { "Change a sound", "Click its name to rename it, or Record to replace its note." },
            { "Save", "Keep your changes. Included kits are saved as your own copy." } } },
        { "Patterns",
          "Patterns play from left to right. Drag to reorder; click the selected pattern again to replace it.\n"
          "Set A to play three times, then add B to play A A A B. Speed changes the note rate, not the pattern length.",
          {} },
        { "Sections",
          "Click + to add a section; right-click to rename or duplicate it.\n"
          "Auto-Advance follows your DAW through all sections, then loops. With it off, select a section to play next when the current one ends.",
          {} },
        { "Save & export",
          juce::String ("Write keeps your edits; Revert discards them. Use Projects > Save to save an arrangement.\n\n"
                        "Drag an Outputs export icon into your DAW to export the selected section and its repeats. Right-click for Copy / Save to Disk.\n"
                        "Exports include muted rows and all stored hits, without Speed, Humanize, Drift, Chaos, or Chance. Record live MIDI to capture what you hear.\n")
              + "Hold " + "Alt" + " when exporting for sustained notes (held gates).",
          {} },
        { "Shortcuts", {},
          { { "Click", "Normal hit" },
            { "Ctrl + click / Shift + click", "Calm / accent hit" },
            { "Right-click", "Remove hit" },
            { "Ctrl + right-click", "Revert step" },
            { "Left-drag / right-drag", "Paint / erase along a row" },
            { "Scroll / vertical drag", "Add or remove ratchet sub-hits" },
            { juce::String ("Alt") + " + vertical drag", "Chance: 0-100% in 5% steps; hover to check" },
            { "Cmd/Ctrl + S", "Write project edits" },
            { "Cmd/Ctrl + Shift + S", "Revert project edits" },
            { "Cmd/Ctrl + Z", "Undo" },
            { "Cmd/Ctrl + Shift + Z", "Redo" } } },
        { "Trivia: five timbres, six rows",
          "I built Kadro mainly with the Cre8audio Boom Chick in mind. Studying drum patterns convinced me that five timbres "
          "were more than enough. Closed and open hats have separate rows, making six.",
          {} },
    };

    return config;
}

juce::File findShippedThirdPartyNotices()
{
    // Inside a host, JUCE gives the plug-in's own module here rather than the host program, where
    // it can, so the search starts beside the plug-in.
    const auto binary = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const juce::String name ("third-party-notices.txt");

    // The bundle is tried first. For a binary in Contents/x86_64-win, the parent's sibling is
    // Contents/Resources, and the file is looked for there; the second candidate lies in the
    // binary's own folder.
    for (const auto& candidate : { binary.getParentDirectory().getSiblingFile ("Resources").getChildFile (name),   // VST3 bundle
                                   binary.getSiblingFile (name) })                                                   // Standalone
        if (candidate.existsAsFile())
            return candidate;

    // A default File has an empty path, so existsAsFile is false for it and callers need no
    // separate flag for a failed search.
    return {};
}

HelpComponent::HelpComponent() : ostrel::HelpDialog (makeKadroHelpContent())
{
}
