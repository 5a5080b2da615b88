#include "controls/PanelBackground.h"

#include "layout/PanelLayout.h"

#include <Pictures.h>

namespace
{
    constexpr auto halfWidth = PanelLayout::halfWidth, halfHeight = PanelLayout::halfHeight;
    constexpr auto fullWidth = PanelLayout::referenceWidth, fullHeight = PanelLayout::referenceHeight;
}

// The half-size drawing at twice its size is the full-size drawing at its own.
PanelBackground::PanelBackground()
    : halfReleased ({ { VELTBIN::temp_binary_data_6, VELTBIN::temp_binary_data_6Size, halfWidth, halfHeight },
                      { VELTBIN::temp_binary_data_10, VELTBIN::temp_binary_data_10Size, fullWidth, fullHeight } }),
      halfPressed ({ { VELTBIN::temp_binary_data_7, VELTBIN::temp_binary_data_7Size, halfWidth, halfHeight },
                     { VELTBIN::temp_binary_data_11, VELTBIN::temp_binary_data_11Size, fullWidth, fullHeight } }),
      fullReleased ({ { VELTBIN::temp_binary_data_10, VELTBIN::temp_binary_data_10Size, fullWidth, fullHeight },
                      { VELTBIN::background_released_2x_png, VELTBIN::background_released_2x_pngSize, 2 * fullWidth, 2 * fullHeight } }),
      fullPressed ({ { VELTBIN::temp_binary_data_11, VELTBIN::temp_binary_data_11Size, fullWidth, fullHeight },
                     { VELTBIN::background_pressed_2x_png, VELTBIN::background_pressed_2x_pngSize, 2 * fullWidth, 2 * fullHeight } })
{
}

PictureSet& PanelBackground::setFor (bool pressed, int width)
{
    if (width <= narrowWidth)
        return pressed ? halfPressed : halfReleased;

    return pressed ? fullPressed : fullReleased;
}

void PanelBackground::draw (juce::Graphics& g, bool pressed, juce::Rectangle<int> area)
{
    setFor (pressed, area.getWidth()).draw (g, area);
}
