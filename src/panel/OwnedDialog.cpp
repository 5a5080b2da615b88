// Xlib is reached through the framework, which opened it for the windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "panel/OwnedDialog.h"

#if JUCE_LINUX
 #include <X11/Xatom.h>
#endif

void markAsDialogOf (juce::Component& dialog, const juce::Component& owner)
{
   #if JUCE_LINUX
    auto* dialogPeer = dialog.getPeer();
    auto* ownerPeer = owner.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    // Components inside one window share a peer, and a window must not be made transient for
    // itself.
    if (dialogPeer == nullptr || ownerPeer == nullptr || dialogPeer == ownerPeer || display == nullptr)
        return;

    const auto native = [] (juce::ComponentPeer* peer)
    {
        // JUCE carries the X11 window id, an integer, in a pointer.
        return (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    };

    const auto ownerWindow = native (ownerPeer);
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Xlib reads format 32 data as longs, which is what a Window is, so ownerWindow's address
    // serves as an array of one.
    juce::X11Symbols::getInstance()->xChangeProperty (display, native (dialogPeer), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                                                      PropModeReplace, reinterpret_cast<const unsigned char*> (&ownerWindow), 1);
   #else
    juce::ignoreUnused (dialog, owner);
   #endif
}

juce::Rectangle<int> placeBeside (juce::Rectangle<int> owner, juce::Rectangle<int> wanted, int minimumWidth,
                                  juce::Rectangle<int> screen, int gap)
{
    const auto roomRight = screen.getRight() - owner.getRight() - gap;
    const auto roomLeft = owner.getX() - gap - screen.getX();
    const auto width = wanted.getWidth();
    // Right wins whenever the full width fits there, and also ties. With width 400, 300 free on
    // the right and 350 on the left, neither fits and left is taken.
    const bool right = roomRight >= width || (roomLeft < width && roomRight >= roomLeft);
    const auto room = right ? roomRight : roomLeft;
    // Room may be negative when the owner reaches past the screen's edge; minimumWidth then
    // decides. Wanting 400 with 210 free and a minimum of 300 gives 300.
    const auto placedWidth = juce::jmin (screen.getWidth(), width, juce::jmax (room, minimumWidth));
    const auto height = juce::jmin (screen.getHeight(), wanted.getHeight());

    const auto x = right ? owner.getRight() + gap : owner.getX() - gap - placedWidth;
    const auto placed = juce::Rectangle<int> (x, owner.getY(), placedWidth, height);
    // The size already fits the screen, so this only moves the rectangle, over the owner where
    // minimumWidth exceeded the room.
    return placed.constrainedWithin (screen);
}
