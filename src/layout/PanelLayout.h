#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where everything sits on the panel's picture.

    The panel is one 540 x 580 picture with live controls over it. Every live control is placed
    as a fixed fraction of that reference size, and the artwork program draws the picture from
    the same numbers, so a control always lands on its drawn place at every window size.
*/
namespace PanelLayout
{
    static constexpr int referenceWidth  = 540;
    static constexpr int referenceHeight = 580;

    /** The picture's size in a window opened without a stored place, and the smallest the window
        lets it get; the largest is the reference size. */
    static constexpr int defaultWidth  = 370;
    static constexpr int defaultHeight = 397;
    static constexpr int minimumWidth  = 219;
    static constexpr int minimumHeight = 235;

    /** A child's place as fractions of the panel's width (x, width) and picture height (y, height). */
    struct Fraction
    {
        float x, y, width, height;
    };

    static constexpr Fraction muteIn       { 0.157407f,  0.886207f, 0.137037f, 0.0775862f };
    static constexpr Fraction muteOut      { 0.711111f,  0.884483f, 0.137037f, 0.0775862f };
    static constexpr Fraction inLeftLabel  { 0.0722222f, 0.796552f, 0.134074f, 0.0586207f };
    static constexpr Fraction inRightLabel { 0.241852f,  0.796552f, 0.134074f, 0.0586207f };
    static constexpr Fraction outLeftLabel { 0.627778f,  0.796552f, 0.134074f, 0.0586207f };
    static constexpr Fraction outRightLabel{ 0.799259f,  0.796552f, 0.134074f, 0.0586207f };
    static constexpr Fraction monitorLabel { 0.442593f,  0.665069f, 0.122222f, 0.0706897f };
    static constexpr Fraction monitorKnob  { 0.424074f,  0.427586f, 0.155556f, 0.144828f };

    /** A child's bounds in a panel whose picture area is w x h and starts at y = top.
        Each product is taken in single precision and truncated, as the panel has always done:
        0.157407 x 540 is just below 85 and gives 84.
    */
    inline juce::Rectangle<int> place (const Fraction& f, float w, float h, int top = 0)
    {
        return { (int) (f.x * w), (int) (f.y * h) + top, (int) (f.width * w), (int) (f.height * h) };
    }

    /** The fader groups, in panel coordinates at the reference size. */
    static constexpr int groupWidth   = 65;
    static constexpr int groupHeight  = 338;
    static constexpr int groupY       = 123;
    static constexpr int inputGroupX  = 94;
    static constexpr int outputGroupX = 394;

    /** The two faders inside a group, in group coordinates at the reference size. */
    static constexpr int faderWidth  = 25;
    static constexpr int faderHeight = 321;
    static constexpr int faderY      = 5;
    static constexpr int leftFaderX  = 0;
    static constexpr int rightFaderX = 32;
    inline const juce::Rectangle<int> leftFader  { leftFaderX, faderY, faderWidth, faderHeight };
    inline const juce::Rectangle<int> rightFader { rightFaderX, faderY, faderWidth, faderHeight };

    /** The part of the picture the live controls cover, at the reference size: from the input's
        left readout to the output's right one, from the top of the fader groups to the bottom of
        the mute buttons. */
    inline juce::Rectangle<int> controlsArea()
    {
        const auto w = (float) referenceWidth;
        const auto h = (float) referenceHeight;

        return place (inLeftLabel, w, h).getUnion (place (outRightLabel, w, h))
                                        .getUnion ({ inputGroupX, groupY, groupWidth, groupHeight })
                                        .getUnion ({ outputGroupX, groupY, groupWidth, groupHeight })
                                        .getUnion (place (muteIn, w, h))
                                        .getUnion (place (muteOut, w, h));
    }

    /** The copper of the faceplate's inlay, also the colour of the controls' focus mark. */
    static constexpr juce::uint32 accentColour = 0xffd29a52;

    /** Colours set on the faders (ARGB, fully transparent: the fader look paints neither). */
    static constexpr juce::uint32 faderBackgroundColour = 0x00969798;
    static constexpr juce::uint32 faderTrackColour      = 0x0016181A;

    /** The fader thumb picture at the reference size. */
    static constexpr int thumbWidth  = 22;
    static constexpr int thumbHeight = 33;

    /** Fader ranges in dB. */
    static constexpr double inputMinDb  = 0.0;
    static constexpr double inputMaxDb  = 34.0;
    static constexpr double outputMinDb = -40.0;
    static constexpr double outputMaxDb = 0.0;

    /** The monitoring knob's arc, in radians clockwise from 12 o'clock: 270 degrees, gap at the bottom. */
    static constexpr float knobStartAngle = 1.25f * juce::MathConstants<float>::pi;
    static constexpr float knobEndAngle   = 2.75f * juce::MathConstants<float>::pi;
    static constexpr int   knobMaximum    = 5632;

    /** The whole percentage the monitoring readout shows for a knob value. */
    inline int monitoringPercent (double knobValue)
    {
        return (int) knobValue * 100 / knobMaximum;
    }

    /** The smallest knob value whose readout shows percent. */
    inline double knobValueForPercent (int percent)
    {
        return std::ceil (percent * (double) knobMaximum / 100.0);
    }

    /** Pixel sizes of the pictures. */
    static constexpr int halfWidth  = 270;
    static constexpr int halfHeight = 290;
    static constexpr int aboutWidth  = 528;
    static constexpr int aboutHeight = 212;
    static constexpr int aboutCloseWidth  = 48;
    static constexpr int aboutCloseHeight = 17;

    /** Places on the About picture (its own coordinates). */
    static constexpr int aboutTitleX = 285, aboutTitleY = 181, aboutTitleWidth = 200, aboutTitleHeight = 20;
    static constexpr int aboutCloseX = 116, aboutCloseY = 171;
    static constexpr int aboutLinkX = 67, aboutLinkY = 143, aboutLinkWidth = 140, aboutLinkHeight = 16;
    /** The copyright and the licence, two small lines in the left column's empty band between
        the product's line and the link. */
    static constexpr int aboutNoticeX = 67, aboutNoticeY = 113, aboutNoticeWidth = 180, aboutNoticeHeight = 26;
}
