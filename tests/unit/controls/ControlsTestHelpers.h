#pragma once

#include "unit/TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

// Readable failure messages for the framework types the controls' tests compare.
namespace juce
{
    [[maybe_unused]] static void PrintTo (const StringArray& strings, std::ostream* os)
    {
        *os << "[\"" << strings.joinIntoString ("\", \"").toStdString() << "\"]";
    }

    [[maybe_unused]] static void PrintTo (const Rectangle<int>& r, std::ostream* os)
    {
        *os << "(" << r.toString().toStdString() << ")";
    }
}

namespace ControlsTest
{
    /** Collects the action messages a broadcaster sends, in order. */
    struct MessageLog : public juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override    { messages.add (message); }

        /** Everything the broadcaster sent so far: action messages arrive asynchronously and in
            order, so once a marker sent now has arrived, so has everything sent before it.
        */
        juce::StringArray drain (juce::ActionBroadcaster& broadcaster)
        {
            static constexpr const char* marker = "-- end of messages --";
            broadcaster.sendActionMessage (marker);
            const bool arrived = waitUntil ([this] { return messages.contains (marker); });
            jassert (arrived);

            auto result = messages;
            result.removeString (marker);
            messages.clear();
            return arrived ? result : juce::StringArray ({ "marker never arrived" });
        }

        juce::StringArray messages;
    };

    /** A mouse event on a component, as the framework would deliver it. */
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                          juce::Point<float> mouseDownPosition, int numberOfClicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, mouseDownPosition, now,
                 numberOfClicks, false };
    }

    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
    {
        return mouseEventAt (component, position, position);
    }

    /** The component and its children painted into a transparent ARGB image of its size. */
    inline juce::Image render (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    /** The component and its children painted as a desktop that scales by `scale` paints them:
        into an image of the pixels they cover there, through a scaling transform.
    */
    inline juce::Image renderAtScale (juce::Component& component, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                           juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
        return image;
    }

    /** Largest difference of any channel of two colours. */
    inline int channelDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                           std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()));
    }
}
