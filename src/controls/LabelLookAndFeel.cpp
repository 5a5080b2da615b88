#include "controls/LabelLookAndFeel.h"

juce::Font VELTdBLabelLookAndFeel::getLabelFont (juce::Label& label)
{
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return labelFont;

    const auto available = (float) label.getWidth();
    auto n = largestHeight;
    labelFont.setHeight ((float) n);

    // Without the stop at 0 a label too narrow for the smallest font would keep the search
    // going for ever, since the height cannot fall below the smallest one.
    while (labelFont.getStringWidthFloat (referenceText) > available && n > 0)
    {
        labelFont.setHeight (n >= 2 ? (float) (n - 1) : smallestHeight);
        --n;
    }

    return juce::Font (n > 0 ? (float) n : smallestHeight);
}
