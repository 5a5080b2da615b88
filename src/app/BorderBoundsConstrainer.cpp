/*
 * Applies the size limits to the window without its frame, then sets the position itself: centred
 * on the previous bounds for a resize, at the requested corner otherwise.
 */
#include "app/BorderBoundsConstrainer.h"

void BorderBoundsConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                           const juce::Rectangle<int>& previousBounds,
                                           const juce::Rectangle<int>& limits,
                                           bool isStretchingTop,
                                           bool isStretchingLeft,
                                           bool isStretchingBottom,
                                           bool isStretchingRight)
{
    updateFrameBorder();
    const auto requestedCorner = bounds.getPosition();

    bounds = frameBorder.subtractedFrom (bounds);
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits,
                                                   isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
    bounds = frameBorder.addedTo (bounds);

    // Both branches replace the position the base rule left, so only its size counts. Growing from
    // 400 to 500 wide at x = 100 gives 100 + 200 - 250 = 50, whichever edge is dragged.
    if (isStretchingTop || isStretchingLeft || isStretchingBottom || isStretchingRight)
    {
        // Integer halves truncate toward zero, as they always have here.
        bounds.setPosition (previousBounds.getX() + previousBounds.getWidth() / 2 - bounds.getWidth() / 2,
                            previousBounds.getY() + previousBounds.getHeight() / 2 - bounds.getHeight() / 2);
    }
    else
    {
        bounds.setPosition (requestedCorner);
    }
}

void BorderBoundsConstrainer::followFrameOf (juce::Component& w, int height)
{
    window = &w;
    menuBarHeight = height;
    updateFrameBorder();
}

void BorderBoundsConstrainer::updateFrameBorder()
{
    // With no window to follow, or once it is deleted, the last known border stays in force.
    if (window == nullptr)
        return;

    // Starting from zero each time adds the menu bar once, not again at each call. While the
    // native frame is unknown, the border is the menu bar alone.
    juce::BorderSize<int> frame;

    if (auto* peer = window->getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    frame.setTop (frame.getTop() + menuBarHeight);
    frameBorder = frame;
}
