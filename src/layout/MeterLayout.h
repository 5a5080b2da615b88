#pragma once

#include "layout/PanelLayout.h"

/** Where the level meters sit on the picture, and their dBFS scale.

    Each fader's meter lights the inside of its track slot from the bottom; its scale runs
    between the group's two thumbs, and each channel's clip mark sits beside its channel's
    letter above the travel, where no thumb reaches. All in panel coordinates at the reference size.
*/
namespace MeterLayout
{
    /** The scale's ends: the bottom of the travel shows floorDb, its top 0 dBFS. */
    static constexpr float floorDb = -60.0f;
    static constexpr float ceilingDb = 0.0f;

    /** The family of the scale's figures. */
    static constexpr const char* scaleFontFamily = "Nimbus Sans";

    /** The labelled marks of the scale, in dBFS. */
    static constexpr float scaleMarks[] { 0.0f, -3.0f, -6.0f, -10.0f, -20.0f, -30.0f, -40.0f, -50.0f, -60.0f };

    /** A peak at or above this magnitude clips: the largest sample a 16-bit stream holds. */
    static constexpr float clipMagnitude = 32767.0f / 32768.0f;

    /** The travel of a thumb's centre: the fader's height less a thumb's height. */
    static constexpr int thumbRadius = PanelLayout::thumbHeight / 2;
    static constexpr int meterTopRow = PanelLayout::groupY + PanelLayout::faderY + thumbRadius;
    static constexpr int meterBottomRow = meterTopRow + PanelLayout::faderHeight - 2 * thumbRadius;

    /** The meters of one group cover this much of the picture above the group. */
    static constexpr int areaAboveGroup = 13;

    /** The area of one group's meters, for a group whose left edge is groupX. */
    inline juce::Rectangle<int> area (int groupX)
    {
        return { groupX, PanelLayout::groupY - areaAboveGroup, PanelLayout::groupWidth, PanelLayout::groupHeight + areaAboveGroup };
    }

    /** The x of a track's centre, for the fader whose left edge is faderX inside the group. */
    inline float trackCentreX (int groupX, int faderX)
    {
        return (float) (groupX + faderX + PanelLayout::thumbWidth / 2);
    }

    /** The lit strip inside a track's slot. */
    static constexpr float stripWidth = 3.0f;

    /** The row (fractional) a level in dBFS reaches: meterBottomRow for floorDb and below,
        meterTopRow for 0 dBFS and above, evenly in dB between. */
    inline float rowForLevel (float decibels)
    {
        const auto proportion = juce::jlimit (0.0f, 1.0f, (decibels - floorDb) / (ceilingDb - floorDb));
        return (float) meterBottomRow - proportion * (float) (meterBottomRow - meterTopRow);
    }

    /** The clip mark of a channel: beside the channel's letter, towards the other channel. */
    static constexpr float clipMarkSize = 6.0f;
    static constexpr float clipMarkCentreY = (float) (PanelLayout::groupY - 4);
    static constexpr float clipMarkOffsetX = 8.0f;

    inline juce::Rectangle<float> clipMark (int groupX, int faderX)
    {
        const auto inward = faderX == PanelLayout::leftFaderX ? 1.0f : -1.0f;
        const auto centreX = trackCentreX (groupX, faderX) + inward * clipMarkOffsetX;
        return juce::Rectangle<float> (clipMarkSize, clipMarkSize).withCentre ({ centreX, clipMarkCentreY });
    }

    /** The scale's column between the group's two thumbs. */
    inline juce::Rectangle<float> scaleColumn (int groupX)
    {
        const auto left = (float) (groupX + PanelLayout::leftFaderX + PanelLayout::thumbWidth + 1);
        const auto right = (float) (groupX + PanelLayout::rightFaderX - 1);
        return { left, (float) meterTopRow - 6.0f, right - left, (float) (meterBottomRow - meterTopRow) + 12.0f };
    }
}
