#pragma once

#include "controls/MeterBallistics.h"
#include "layout/MeterLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The level meters of one fader group: each fader's track slot lit from the bottom to the
    channel's level in dBFS, with its peak-hold mark, a clip mark beside each channel's letter and
    the dBFS scale between the two thumbs (see MeterLayout).

    Everything is painted as vector paint from the layout's numbers, scaled to the component's
    size, so it is sharp at every window size and display scale. The component lies under its
    fader group: the thumbs stay on top, and only a clip mark takes a click (which puts it out).
    New peaks repaint only the strips and marks whose look changed.
*/
class StereoLevelMeter : public juce::Component
{
public:
    /** groupX: the fader group's left edge on the picture at the reference size. */
    explicit StereoLevelMeter (int groupX);

    /** The font of the scale's figures, at the reference size. */
    static juce::Font scaleFont() { return juce::Font (MeterLayout::scaleFontFamily, 7.5f, juce::Font::plain); }

    /** The meters' area on the picture at the reference size, in panel coordinates. */
    juce::Rectangle<int> getDesignArea() const noexcept { return designArea; }

    /** Takes each channel's peak (sample magnitude, 1 = full scale) measured up to now (seconds). */
    void addPeaks (float left, float right, double now);

    /** Moves the meter on to now (seconds) when its stream measured nothing since the last
        peaks: it keeps to those a little while, as a stream's next block may still be on its
        way, then falls back as in silence. */
    void addNoMeasurement (double now);

    /** Silence, nothing held, no clip. */
    void clear();

    /** True while nothing shows on the scale: no bar, no hold mark, no clip. Until a peak
        reaches the scale, new peaks change nothing on screen. */
    bool isAtRest() const noexcept;

    /** What channel 0 (left) or 1 (right) shows. */
    const MeterReading& getReading (int channel) const noexcept { return channels[channel].ballistics.getReading(); }

    /** The lit strip's top edge for a channel, in this component's pixels; its bottom edge when unlit. */
    float getLitTop (int channel) const;

    /** The strip of a channel and its clip mark, in this component's pixels. */
    juce::Rectangle<float> getStripBounds (int channel) const;
    juce::Rectangle<float> getClipMarkBounds (int channel) const;

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    struct Channel
    {
        int faderX;
        MeterBallistics ballistics;
        juce::Point<int> shownRows;   ///< the bar's and the hold mark's rows as last painted, in eighths of a pixel
        bool shownClip = false;
    };

    juce::AffineTransform toComponent() const;
    juce::Rectangle<float> stripDesign (const Channel&) const;
    juce::Rectangle<float> clipMarkDesign (const Channel&) const;
    void repaintChanged (Channel&);
    void paintScale (juce::Graphics&) const;
    void paintChannel (juce::Graphics&, const Channel&) const;

    const int groupX;
    const juce::Rectangle<int> designArea;
    Channel channels[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoLevelMeter)
};
