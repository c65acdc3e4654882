#pragma once

#include <juce_core/juce_core.h>

/** Scans one or two VST3 bundles once, then creates and releases instances of them the way
    a host does, in interleaved rounds, and prints how long the scan (which makes and deletes
    an instance), each creation and each release took (median and worst, in ms) as JSON. Tests run it with the plug-in's release trace switched on and
    judge what the plug-in says of its own waits; the times are for people and benchmarks.

    editor     opens each instance's editor in a window (X display) and closes it before
               the release, as a host does when a track goes; a plug-in without an editor
               is released without one ("editorsOpened" 0 in its result)
    companion  keeps one more instance of each bundle alive through all rounds
    busyRequests  before each release of the first bundle, writes that many "get_json"
               requests into every new assistant bridge folder under bridgeRoot and waits until the first answer
               is there, so the bridge is answering while the instance goes */
struct ReleaseCheckOptions
{
    juce::Array<juce::File> bundles;
    int rounds = 5;
    bool editor = false, companion = false;
    int busyRequests = 0;
    juce::File bridgeRoot;
    double sampleRate = 48000.0;
    int blockSize = 512;
};

int runReleaseCheck (const ReleaseCheckOptions& options);
