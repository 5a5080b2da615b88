/*
 * Draws the panel's backdrop, released or pressed, from four picture sets: one pair for narrow
 * panels and one for wider ones. sourcesFor lists the drawings for a state and a width, and both
 * the constructor and reserveFirst take their lists from it, so a picture reserved early comes
 * from the same sources as the set that draws it. setFor picks the set at each draw by the same
 * width limit.
 */
#include "controls/PanelBackground.h"

#include "layout/PanelLayout.h"

#include <Pictures.h>

namespace
{
    // The sources below state their sizes as one of these three pairs, either as it is or doubled.
    constexpr auto halfWidth = PanelLayout::halfWidth, halfHeight = PanelLayout::halfHeight;
    constexpr auto fullWidth = PanelLayout::referenceWidth, fullHeight = PanelLayout::referenceHeight;
    constexpr auto defaultWidth = PanelLayout::defaultWidth, defaultHeight = PanelLayout::defaultHeight;
}

// The half-size drawing at twice its size is the full-size drawing at its own.
std::vector<PictureSet::Source> PanelBackground::sourcesFor (bool pressed, int width)
{
    // narrowWidth itself still counts as narrow. The full-size drawing of each state stands in
    // both lists: here it is the denser partner of the half-size one, below it stands between the
    // default-size copies and the double-size drawing.
    if (width <= narrowWidth)
        return pressed ? std::vector<PictureSet::Source> { { VELTBIN::temp_binary_data_7, VELTBIN::temp_binary_data_7Size, halfWidth, halfHeight },
                                                           { VELTBIN::temp_binary_data_11, VELTBIN::temp_binary_data_11Size, fullWidth, fullHeight } }
                       : std::vector<PictureSet::Source> { { VELTBIN::temp_binary_data_6, VELTBIN::temp_binary_data_6Size, halfWidth, halfHeight },
                                                           { VELTBIN::temp_binary_data_10, VELTBIN::temp_binary_data_10Size, fullWidth, fullHeight } };

    // The panel's first size has its copies ready-made, at 1x and 2x, as the full-size and the
    // double-size drawings resampled.
    return pressed ? std::vector<PictureSet::Source> { { VELTBIN::background_pressed_default_png, VELTBIN::background_pressed_default_pngSize, defaultWidth, defaultHeight, true },
                                                       { VELTBIN::background_pressed_default_2x_png, VELTBIN::background_pressed_default_2x_pngSize, 2 * defaultWidth, 2 * defaultHeight, true },
                                                       { VELTBIN::temp_binary_data_11, VELTBIN::temp_binary_data_11Size, fullWidth, fullHeight },
                                                       { VELTBIN::background_pressed_2x_png, VELTBIN::background_pressed_2x_pngSize, 2 * fullWidth, 2 * fullHeight } }
                   : std::vector<PictureSet::Source> { { VELTBIN::background_released_default_png, VELTBIN::background_released_default_pngSize, defaultWidth, defaultHeight, true },
                                                       { VELTBIN::background_released_default_2x_png, VELTBIN::background_released_default_2x_pngSize, 2 * defaultWidth, 2 * defaultHeight, true },
                                                       { VELTBIN::temp_binary_data_10, VELTBIN::temp_binary_data_10Size, fullWidth, fullHeight },
                                                       { VELTBIN::background_released_2x_png, VELTBIN::background_released_2x_pngSize, 2 * fullWidth, 2 * fullHeight } };
}

// sourcesFor only tests on which side of narrowWidth a width lies, so narrowWidth and narrowWidth
// + 1 stand for all narrow and all wider panels. A second limit in sourcesFor would need further
// sets here and in setFor.
PanelBackground::PanelBackground()
    : halfReleased (sourcesFor (false, narrowWidth)),
      halfPressed (sourcesFor (true, narrowWidth)),
      fullReleased (sourcesFor (false, narrowWidth + 1)),
      fullPressed (sourcesFor (true, narrowWidth + 1))
{
}

// Reserves the released picture only. Choosing the list by pixels would go wrong on a dense
// screen: a panel of narrowWidth at scale 2 would get the wide list, while draw takes the narrow
// set.
PictureSet::Preparation PanelBackground::reserveFirst (int width, int height, float desktopScale)
{
    // The set is chosen by the logical width, as draw chooses it; the picture is made for the pixels.
    return PictureSet::reserve (sourcesFor (false, width), physicalLength (width, desktopScale), physicalLength (height, desktopScale));
}

// The comparison must stay the same as in sourcesFor, or a set would be used at widths its sources
// were not chosen for. It returns the member itself, so draw works on the set this object keeps.
PictureSet& PanelBackground::setFor (bool pressed, int width)
{
    if (width <= narrowWidth)
        return pressed ? halfPressed : halfReleased;

    return pressed ? fullPressed : fullReleased;
}

// The width of area chooses the set anew each time, so resizing across narrowWidth needs no call
// beforehand.
void PanelBackground::draw (juce::Graphics& g, bool pressed, juce::Rectangle<int> area)
{
    setFor (pressed, area.getWidth()).draw (g, area);
}
