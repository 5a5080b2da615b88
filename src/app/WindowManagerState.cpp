// The framework's own connection is used, so that the answer is ordered with its requests.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/WindowManagerState.h"

bool isManagedByWindowManager (juce::Component& window)
{
   #if JUCE_LINUX
    auto* peer = window.getPeer();
    // Asking must not open a connection, so an absent window system is left absent and counts as
    // nothing to wait for.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (peer == nullptr || display == nullptr)
        return true;

    const auto handle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());

    // Xlib is reached through the framework, which opened it.
    const auto& symbols = *juce::X11Symbols::getInstance();
    // Held until the function returns, so that no other thread uses the connection between these
    // requests.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // True looks the atom up without creating it. None means that no client of this server has
    // named WM_STATE yet, so no window can carry it.
    const auto wmState = symbols.xInternAtom (display, "WM_STATE", True);

    if (wmState == None)
        return false;

    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Success alone is not enough: a window without the property also returns it, with type None
    // and count 0. The length 2 is in 32-bit units.
    const bool present = symbols.xGetWindowProperty (display, handle, wmState, 0, 2, False, wmState, &actualType,
                                             &actualFormat, &count, &remaining, &data) == Success
                      && actualType == wmState && count > 0;

    // Xlib allocated this buffer, and it may be there even when the type or count test failed.
    if (data != nullptr)
        symbols.xFree (data);

    return present;
   #else
    juce::ignoreUnused (window);
    return true;
   #endif
}
