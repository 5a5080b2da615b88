/*
 * Decides whether a control shows its focus mark from two things: a flag kept in the control's
 * properties and the keyboard focus it has at that moment. The focus, key and pointer handlers
 * write the flag through setShown, and isShown combines both when the control is painted.
 */
#include "controls/FocusMark.h"

#include "layout/PanelLayout.h"

namespace FocusMark
{
    namespace
    {
        const juce::Identifier shownProperty { "focusMarkShown" };

        void setShown (juce::Component& c, bool shown)
        {
            // A control that never had the property reads as false, so hiding its mark stores
            // nothing and repaints nothing.
            if ((bool) c.getProperties()[shownProperty] == shown)
                return;

            c.getProperties().set (shownProperty, shown);
            c.repaint();
        }

        constexpr auto thickness = 1.0f;
    }

    bool isShown (const juce::Component& c)
    {
        return c.hasKeyboardFocus (false) && (bool) c.getProperties()[shownProperty];
    }

    void focusGained (juce::Component& c, juce::Component::FocusChangeType cause)
    {
        setShown (c, cause != juce::Component::focusChangedByMouseClick);
        // setShown skips the repaint when the flag is unchanged, but isShown depends on the focus
        // too, which has just changed.
        c.repaint();
    }

    void focusLost (juce::Component& c)
    {
        // The flag may stay set: isShown is false without the focus, and the next focusGained
        // writes the flag anew.
        c.repaint();
    }

    void keyUsed (juce::Component& c)
    {
        setShown (c, true);
    }

    void pointerUsed (juce::Component& c)
    {
        setShown (c, false);
    }

    juce::Colour colour()
    {
        return juce::Colour (PanelLayout::accentColour);
    }

    void drawOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
    {
        g.setColour (colour());
        // The line is centred on the path, so half its thickness is taken off to keep it inside
        // area.
        g.drawRoundedRectangle (area.reduced (thickness * 0.5f), cornerSize, thickness);
    }

    void drawRing (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        g.setColour (colour());
        g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre), thickness);
    }
}
