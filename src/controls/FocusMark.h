#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The quiet mark a control of the panel shows while it holds the keyboard focus: a thin line in
    the copper of the faceplate's inlay.

    As in a web browser, the mark follows the keyboard, not the pointer: a control that a click
    focused shows no mark until a key is used on it, so a panel worked with the mouse looks as it
    always did. The state lives in the control's properties, so that the looks, which draw the
    mark, need not know the control's class.
*/
namespace FocusMark
{
    /** True while c holds the keyboard focus and the keyboard brought it there or was used on it since. */
    bool isShown (const juce::Component& c);

    /** To be called from the control's focusGained: a click hides the mark, Tab and the program show it. */
    void focusGained (juce::Component& c, juce::Component::FocusChangeType cause);

    /** To be called from the control's focusLost: the mark goes with the focus. */
    void focusLost (juce::Component& c);

    /** To be called when a key acted on the control. */
    void keyUsed (juce::Component& c);

    /** To be called when the pointer pressed on the control. */
    void pointerUsed (juce::Component& c);

    /** The mark's colour. */
    juce::Colour colour();

    /** The mark around a rectangular control or part of one, inside area. */
    void drawOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

    /** The mark as a ring, for a round control. */
    void drawRing (juce::Graphics& g, juce::Point<float> centre, float radius);
}
