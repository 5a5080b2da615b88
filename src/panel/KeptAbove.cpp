// Xlib is reached through the framework, which opened it for the window.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "panel/KeptAbove.h"

namespace
{
    const juce::Identifier keptAboveProperty ("kestrolaKeptAbove");

   #if JUCE_LINUX
    /** Asks the window manager to add the "above" state to a window it manages, or remove it;
        false where there is no display or native window to ask about. */
    bool askWindowManager (juce::Component& window, bool above)
    {
        auto* peer = window.getPeer();
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (peer == nullptr || display == nullptr)
            return false;

        const auto& x11 = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        constexpr long removeState = 0, addState = 1, fromAnApplication = 1;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
        event.xclient.message_type = x11.xInternAtom (display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = above ? addState : removeState;
        event.xclient.data.l[1] = (long) x11.xInternAtom (display, "_NET_WM_STATE_ABOVE", False);
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = fromAnApplication;

        x11.xSendEvent (display, x11.xDefaultRootWindow (display), False,
                        SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x11.xFlush (display);
        return true;
    }
   #endif
}

namespace KeptAbove
{
    void set (juce::Component& window, bool above)
    {
        window.getProperties().set (keptAboveProperty, above);

       #if JUCE_LINUX
        if (window.isOnDesktop() && askWindowManager (window, above))
        {
            if (above)
                window.toFront (false);

            return;
        }
       #endif

        window.setAlwaysOnTop (above);
    }

    bool isSet (const juce::Component& window)
    {
        return (bool) window.getProperties().getWithDefault (keptAboveProperty, window.isAlwaysOnTop());
    }
}
