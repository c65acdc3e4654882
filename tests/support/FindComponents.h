#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** Windows and components found by type, for tests that meet what JUCE opens on its own
    (dialog boxes, alert windows) or what a component keeps private (a dialog's name field). */
namespace findcomponents
{
    /** The first visible window on the desktop of that type that matches. */
    template <typename Type>
    Type* onDesktop (const std::function<bool (Type&)>& matches = [] (Type&) { return true; })
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* found = dynamic_cast<Type*> (desktop.getComponent (i)); found != nullptr && found->isVisible() && matches (*found))
                return found;

        return nullptr;
    }

    /** The first child of parent, at any depth, of that type that matches. */
    template <typename Type>
    Type* child (juce::Component& parent, const std::function<bool (Type&)>& matches = [] (Type&) { return true; })
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (c); found != nullptr && matches (*found))
                return found;

            if (auto* deeper = child<Type> (*c, matches))
                return deeper;
        }

        return nullptr;
    }

    inline juce::TextButton* buttonLabelled (juce::Component& parent, const juce::String& text)
    {
        return child<juce::TextButton> (parent, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
    }

    /** The component of that ID at any depth below root (root itself included); root when none has it. */
    inline juce::Component& byId (juce::Component& root, const juce::String& id)
    {
        if (root.getComponentID() == id)
            return root;
        for (auto* c : root.getChildren())
            if (auto* found = &byId (*c, id); found->getComponentID() == id)
                return *found;
        return root;
    }
}
