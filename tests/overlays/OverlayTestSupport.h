#pragma once

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/DisplayEvents.h"
#include "support/MessagePump.h"

namespace overlaytest
{
    /** Runs queued messages until none is left (or a bound is reached). */
    inline void pump (int maximumMessages = 2000)
    {
        pumpPendingMessages (maximumMessages);
    }

    /** A component in a top-level window of its own, as an editor sits in a host's window. */
    struct DesktopWindow
    {
        explicit DesktopWindow (juce::Component& c, int width = 960, int height = 518) : content (c)
        {
            content.setBounds (0, 0, width, height);
            content.addToDesktop (0);
            content.setVisible (true);
            // the window takes the keyboard focus, as a clicked host window does, and JUCE handles
            // the X server's answer now: later, it could move the focus a test has just set
            content.toFront (true);
            EXPECT_TRUE (DisplayEvents::takeFocus (peer())) << "the window did not get the keyboard focus";
            pump();
        }

        ~DesktopWindow()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            pump();
            content.removeFromDesktop();
        }

        juce::ComponentPeer& peer() const   { return *content.getPeer(); }

        juce::Component& content;
    };

    /** Mouse events through the window's peer, so hit-testing and focus run as for a user. */
    class Mouse
    {
    public:
        explicit Mouse (DesktopWindow& w) : window (w) {}

        void click (juce::Component& target, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
        {
            const auto at = centreOf (target);
            send (at, {});
            send (at, button);
            send (at, {});
            pump();
        }

        void doubleClick (juce::Component& target)
        {
            const auto at = centreOf (target);
            send (at, {});
            for (int i = 0; i < 2; ++i)
            {
                send (at, juce::ModifierKeys::leftButtonModifier);
                send (at, {});
            }
            pump();
        }

        void press (juce::Component& target, juce::ModifierKeys button)
        {
            const auto at = centreOf (target);
            send (at, {});
            send (at, button);
            pump();
        }

        void release (juce::Component& target)
        {
            send (centreOf (target), {});
            pump();
        }

        /** Low-level steps at a point of target (its local coordinates). */
        void moveTo (juce::Component& target, juce::Point<float> local, juce::ModifierKeys buttons = {})
        {
            send (window.content.getLocalPoint (&target, local), buttons);
            pump();
        }

    private:
        juce::Point<float> centreOf (juce::Component& target) const
        {
            return window.content.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        }

        void send (juce::Point<float> at, juce::ModifierKeys buttons)
        {
            time += 20;
            window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                            juce::ModifierKeys::getCurrentModifiers().withoutMouseButtons().withFlags (buttons.getRawFlags()),
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        }

        DesktopWindow& window;
        juce::int64 time = juce::Time::currentTimeMillis();
    };

    /** The first component below root (root included) with this component id. */
    inline juce::Component* findById (juce::Component& root, const juce::String& id)
    {
        if (root.getComponentID() == id)
            return &root;

        for (auto* child : root.getChildren())
            if (auto* found = findById (*child, id))
                return found;

        return nullptr;
    }

    template <typename Type>
    Type& get (juce::Component& root, const juce::String& id)
    {
        auto* found = dynamic_cast<Type*> (findById (root, id));
        if (found == nullptr)
            throw std::runtime_error (("no component " + id).toStdString());
        return *found;
    }
}
