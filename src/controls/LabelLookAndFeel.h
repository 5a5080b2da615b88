#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the panel's value readouts: whatever font a label was given, its text is drawn
    in the largest whole height, at most 20, at which the widest reading the readouts show still
    fits the label's width. All readouts of one width therefore share one text size, and it
    shrinks as the window is made smaller.
*/
class VELTdBLabelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VELTdBLabelLookAndFeel() = default;
    ~VELTdBLabelLookAndFeel() override = default;

    /** A plain font of the default typeface, of the largest height from 20 down to 1 at which
        the reference text fits the label's width; the smallest font height (0.1) when even
        height 1 does not fit. May be called from any thread: the measuring font is only used
        under the message manager lock.
    */
    juce::Font getLabelFont (juce::Label&) override;

    /** The widest reading a readout shows. */
    static constexpr const char* referenceText = "-63.5 dB";

private:
    static constexpr int largestHeight = 20;
    static constexpr float smallestHeight = 0.1f;

    juce::Font labelFont { 8.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VELTdBLabelLookAndFeel)
};
