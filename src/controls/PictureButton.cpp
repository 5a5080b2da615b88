#include "controls/PictureButton.h"

PictureButton::PictureButton (const juce::String& name)
    : juce::Button (name)
{
}

void PictureButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (drawPicture == nullptr)
        return;

    // As the framework's image buttons show a disabled state.
    if (! isEnabled())
        g.setOpacity (0.3f);

    drawPicture (g, *this);
}
