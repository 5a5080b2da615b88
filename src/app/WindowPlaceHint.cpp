// The framework's own connection is used, so that the hint is ordered with its requests.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/WindowPlaceHint.h"

void keepChosenPlaceWhenShown (juce::Component& window)
{
   #if JUCE_LINUX
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return;

    const auto handle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    const auto bounds = (peer->getBounds().toDouble() * peer->getPlatformScaleFactor()).toNearestInt();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    XSizeHints* hints = XAllocSizeHints();

    if (hints == nullptr)
        return;

    // Keep the size limits already there; add the place and the size.
    long supplied = 0;

    if (XGetWMNormalHints (display, handle, hints, &supplied) == 0)
        hints->flags = 0;

    hints->flags |= USPosition | USSize;
    hints->x = bounds.getX();
    hints->y = bounds.getY();
    hints->width = bounds.getWidth();
    hints->height = bounds.getHeight();
    XSetWMNormalHints (display, handle, hints);
    XFree (hints);
   #else
    juce::ignoreUnused (window);
   #endif
}
