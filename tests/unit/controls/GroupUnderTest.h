#pragma once

#include "unit/controls/ControlsTestHelpers.h"
#include "controls/SliderStereoGroup.h"
#include "layout/PanelLayout.h"

#include <Pictures.h>

namespace ControlsTest
{
    inline juce::Range<double> inputRange()   { return { PanelLayout::inputMinDb, PanelLayout::inputMaxDb }; }
    inline juce::Range<double> outputRange()  { return { PanelLayout::outputMinDb, PanelLayout::outputMaxDb }; }

    /** The fader look given the thumb's reference size, as the panel gives it. */
    inline void loadThumbs (VeltSliderLookAndFeel& look)
    {
        look.thumbWidth = PanelLayout::thumbWidth;
        look.thumbHeight = PanelLayout::thumbHeight;
    }

    /** A fader group set up the way the panel sets it up, at the design scale, with its hover
        sampling stopped so that the pointer of the machine running the test cannot change the
        link state. Its action messages go to `log`.
    */
    struct GroupUnderTest
    {
        GroupUnderTest (const juce::String& name, juce::Range<double> range, int designX = PanelLayout::inputGroupX)
            : group (name)
        {
            loadThumbs (look);
            group.leftFaderDesign = group.leftFaderBounds = PanelLayout::leftFader;
            group.rightFaderDesign = group.rightFaderBounds = PanelLayout::rightFader;
            group.configSliders (range, look, juce::Colours::transparentBlack, juce::Colours::transparentBlack);
            group.addActionListener (&log);
            group.groupDesign = { designX, PanelLayout::groupY, PanelLayout::groupWidth, PanelLayout::groupHeight };

            // The panel gives the group its design size before any thumb is scaled.
            group.setBounds (group.groupDesign);
            group.setBounds (group.getNewPos (1.0, 1.0));
            group.stopTimer();
        }

        void hover (juce::Point<int> position)
        {
            group.mouseMove (mouseEventAt (group, position.toFloat()));
        }

        void link()     { hover (group.getLinkArea().getCentre()); }
        void unlink()   { hover ({ 0, 0 }); }

        /** Sets both faders as a device read-back would, and forgets the messages that caused. */
        void show (double left, double right)
        {
            group.setLevels (left, right);
            log.drain (group);
        }

        juce::Slider& left()    { return group.getLeftSlider(); }
        juce::Slider& right()   { return group.getRightSlider(); }
        const FaderThumbs& thumbs() const { return group.getThumbs(); }

        VeltSliderLookAndFeel look;
        MessageLog log;
        SliderStereoGroup group;
    };
}
