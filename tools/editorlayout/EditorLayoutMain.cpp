// Prints where the editor's step grid sits, for hosts that drive the editor from outside.
//
//   KadroEditorLayout
//
// Opens the editor over a fresh processor (the default project), finds the grid among the
// editor's children by its component id and prints, as JSON, the grid's bounds as fractions
// of the editor's size (the editor scales as a whole, so they hold at every size) with the
// columns and rows it shows. A test host multiplies them by the size of the editor it hosts.
// The welcome card is marked as answered in the per-user settings, as after a user's first
// opening, so a host opening the editor next in the same HOME sees the grid uncovered.
// Run under xvfb-run with HOME pointing at the folder the host will use.

#include <iostream>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/KadroAudioProcessor.h"
#include "editor/KadroAudioProcessorEditor.h"

#include <X11/Xlib.h>

namespace juce
{
    // JUCE's Linux message loop step; modal loops are off, so the tool pumps with it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

int ignoreXError (Display*, XErrorEvent*)   { return 0; }

juce::Component* findById (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            return child;

        if (auto* found = findById (*child, id))
            return found;
    }

    return nullptr;
}

int printLayout()
{
    KadroAudioProcessor processor;
    processor.telemetryClient.markWelcomeSeen();

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto* grid = findById (*editor, "step-grid");
    if (grid == nullptr)
    {
        std::cerr << "KadroEditorLayout: the editor has no child with id step-grid" << std::endl;
        return 1;
    }

    const auto area = editor->getLocalArea (grid, grid->getLocalBounds().toFloat());
    const auto width = (float) editor->getWidth(), height = (float) editor->getHeight();

    juce::DynamicObject::Ptr bounds (new juce::DynamicObject());
    bounds->setProperty ("x", area.getX() / width);
    bounds->setProperty ("y", area.getY() / height);
    bounds->setProperty ("width", area.getWidth() / width);
    bounds->setProperty ("height", area.getHeight() / height);

    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("editorWidth", editor->getWidth());
    root->setProperty ("editorHeight", editor->getHeight());
    root->setProperty ("grid", bounds.get());
    root->setProperty ("columns", processor.patternEngine.getGridView().stepsShown());
    root->setProperty ("rows", 6);
    std::cout << juce::JSON::toString (root.get(), true) << std::endl;

    editor->removeFromDesktop();
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    // as a host's loop would, let the callbacks the editor left pending (a delayed heartbeat)
    // run and find it gone, so nothing is left undone at exit
    const auto until = juce::Time::getMillisecondCounter() + 1000;
    while (juce::Time::getMillisecondCounter() < until)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);

    return 0;
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    XSetErrorHandler (ignoreXError);
    const auto result = printLayout();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
