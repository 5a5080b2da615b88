/*
 * Peaks enter through addPeaks, each channel's ballistics turn them into a reading, and
 * repaintChanged compares that reading with what was last shown, so that only altered parts are
 * invalidated. Painting draws from the same readings in the layout's reference coordinates, and
 * toComponent is the one map from there to the component's pixels, shared by the painting, the
 * public bounds and the hit test. Code that changes a channel's ballistics has to call
 * repaintChanged afterwards, or the screen keeps the old look.
 */
#include "controls/StereoLevelMeter.h"

#include "layout/MeterLayout.h"

namespace
{
    // The faceplate's own colours: its recess, its dim lettering, and the lamp colours of a
    // meter, the hottest one the mute lamp's red.
    const juce::Colour recessColour { 0xff131417 };
    const juce::Colour scaleColour { 0xff7e848c };
    const juce::Colour lowColour { 0xff7fc48a };
    const juce::Colour middleColour { PanelLayout::accentColour };
    const juce::Colour hotColour { 0xffe5302a };
    const juce::Colour unlitClipColour { 0xff2a1312 };

    constexpr float middleFromDb = -18.0f;
    constexpr float hotFromDb = -6.0f;

    // Both limits belong to the upper colour: -6 dB is already hot and -18 dB already middle. Only
    // the hold mark is coloured this way; the bar is cut into segments at the same limits.
    juce::Colour colourAt (float decibels)
    {
        return decibels >= hotFromDb ? hotColour : decibels >= middleFromDb ? middleColour : lowColour;
    }

    // Whole eighths give repaintChanged a tolerance: row 100.05 becomes 800 just as row 100 does
    // and causes no repaint, while row 100.1 becomes 801 and does.
    int eighths (float row)
    {
        return juce::roundToInt (row * 8.0f);
    }

    // The floor itself counts as silence, in agreement with isAtRest, so a reading resting exactly
    // there draws neither bar nor hold mark.
    bool isShown (float decibels)
    {
        return decibels > MeterLayout::floorDb;
    }
}

StereoLevelMeter::StereoLevelMeter (int x)
    : groupX (x),
      designArea (MeterLayout::area (x)),
      channels { { PanelLayout::leftFaderX, {}, {}, false }, { PanelLayout::rightFaderX, {}, {}, false } }
{
    setInterceptsMouseClicks (true, false);
    setPaintingIsUnclipped (false);

    // These are the rows repaintChanged works out for a silent channel, so a first silent reading
    // is no change and repaints nothing.
    for (auto& channel : channels)
        channel.shownRows = { eighths ((float) MeterLayout::meterBottomRow), eighths ((float) MeterLayout::meterBottomRow) };
}

void StereoLevelMeter::addPeaks (float left, float right, double now)
{
    const float peaks[] { left, right };

    for (int i = 0; i < 2; ++i)
    {
        // Each channel is checked for itself, so a jump on the left leaves the right strip
        // unpainted.
        channels[i].ballistics.addPeak (peaks[i], MeterLayout::clipMagnitude, now);
        repaintChanged (channels[i]);
    }
}

void StereoLevelMeter::addNoMeasurement (double now)
{
    for (auto& channel : channels)
    {
        channel.ballistics.addNoMeasurement (now);
        repaintChanged (channel);
    }
}

void StereoLevelMeter::clear()
{
    for (auto& channel : channels)
    {
        channel.ballistics.clear();
        repaintChanged (channel);
    }
}

bool StereoLevelMeter::isAtRest() const noexcept
{
    for (const auto& channel : channels)
    {
        const auto& reading = channel.ballistics.getReading();

        // A clip or a hold mark alone keeps the meter from rest, even when the bar has already
        // fallen to the floor.
        if (reading.clipped || reading.levelDb > MeterLayout::floorDb || reading.holdDb > MeterLayout::floorDb)
            return false;
    }

    return true;
}

juce::AffineTransform StereoLevelMeter::toComponent() const
{
    // The move to the origin has to come before the scaling. With a design area starting at x 100
    // and 50 wide, shown 100 pixels wide, design x 110 becomes 10 and then 20; scaling first would
    // give 120.
    return juce::AffineTransform::translation ((float) -designArea.getX(), (float) -designArea.getY())
        .scaled ((float) getWidth() / (float) designArea.getWidth(), (float) getHeight() / (float) designArea.getHeight());
}

juce::Rectangle<float> StereoLevelMeter::stripDesign (const Channel& channel) const
{
    const auto centre = MeterLayout::trackCentreX (groupX, channel.faderX);
    return juce::Rectangle<float>::leftTopRightBottom (centre - MeterLayout::stripWidth / 2.0f, (float) MeterLayout::meterTopRow,
                                                       centre + MeterLayout::stripWidth / 2.0f, (float) MeterLayout::meterBottomRow);
}

juce::Rectangle<float> StereoLevelMeter::clipMarkDesign (const Channel& channel) const
{
    return MeterLayout::clipMark (groupX, channel.faderX);
}

float StereoLevelMeter::getLitTop (int channel) const
{
    const auto level = getReading (channel).levelDb;
    const auto row = isShown (level) ? MeterLayout::rowForLevel (level) : (float) MeterLayout::meterBottomRow;
    // The transform only moves and scales, so the resulting y depends on the row alone and any x
    // would do.
    return juce::Point<float> (0.0f, row).transformedBy (toComponent()).y;
}

juce::Rectangle<float> StereoLevelMeter::getStripBounds (int channel) const
{
    return stripDesign (channels[channel]).transformedBy (toComponent());
}

juce::Rectangle<float> StereoLevelMeter::getClipMarkBounds (int channel) const
{
    return clipMarkDesign (channels[channel]).transformedBy (toComponent());
}

void StereoLevelMeter::repaintChanged (Channel& channel)
{
    const auto& reading = channel.ballistics.getReading();
    const auto rowOf = [] (float decibels) { return isShown (decibels) ? MeterLayout::rowForLevel (decibels) : (float) MeterLayout::meterBottomRow; };
    // The point is just a pair of rows: x holds the bar's and y the hold mark's, so one comparison
    // covers both.
    const juce::Point<int> rows { eighths (rowOf (reading.levelDb)), eighths (rowOf (reading.holdDb)) };
    const auto transform = toComponent();

    if (rows != channel.shownRows)
    {
        // The whole strip is invalidated because the old and the new position both lie in it.
        // Rounding outwards and adding a pixel takes in the soft edges left by fractional scaling.
        channel.shownRows = rows;
        // The hold mark is drawn a little over the strip's top.
        repaint (stripDesign (channel).expanded (0.0f, 2.0f).transformedBy (transform).getSmallestIntegerContainer().expanded (1));
    }

    if (reading.clipped != channel.shownClip)
    {
        channel.shownClip = reading.clipped;
        // The lit mark's glow reaches 1.5 beyond the mark, so a margin of 2 also wipes it when the
        // clip goes out.
        repaint (clipMarkDesign (channel).expanded (2.0f).transformedBy (transform).getSmallestIntegerContainer().expanded (1));
    }
}

void StereoLevelMeter::paint (juce::Graphics& g)
{
    // The transform divides by the design area's size, and a component without width or height
    // would flatten everything onto a line.
    if (designArea.isEmpty() || getWidth() <= 0 || getHeight() <= 0)
        return;

    g.addTransform (toComponent());
    paintScale (g);

    for (const auto& channel : channels)
        paintChannel (g, channel);
}

void StereoLevelMeter::paintScale (juce::Graphics& g) const
{
    const auto column = MeterLayout::scaleColumn (groupX);

    // A repaint confined to a strip need not touch the scale column; leaving here then saves
    // drawing the text at meter rate.
    if (! g.clipRegionIntersects (column.getSmallestIntegerContainer()))
        return;

    g.setColour (recessColour);
    g.fillRoundedRectangle (column, 1.5f);

    g.setColour (scaleColour);
    g.setFont (scaleFont());

    for (const auto mark : MeterLayout::scaleMarks)
    {
        // No minus signs: on a meter of full scale every figure is below it.
        const auto row = MeterLayout::rowForLevel (mark);
        // The box reaches 4 above and below the row, which centres the figure on its level, and 2
        // past the column on each side to give the digits room.
        g.drawText (juce::String (juce::roundToInt (-mark)),
                    juce::Rectangle<float> (column.getX() - 2.0f, row - 4.0f, column.getWidth() + 4.0f, 8.0f),
                    juce::Justification::centred, false);
    }
}

void StereoLevelMeter::paintChannel (juce::Graphics& g, const Channel& channel) const
{
    const auto& reading = channel.ballistics.getReading();
    const auto strip = stripDesign (channel);

    if (isShown (reading.levelDb))
    {
        const auto top = MeterLayout::rowForLevel (reading.levelDb);
        const auto middleRow = MeterLayout::rowForLevel (middleFromDb);
        const auto hotRow = MeterLayout::rowForLevel (hotFromDb);

        // Rows grow downwards, so raising from to the bar's top cuts a segment off there, and one
        // lying wholly above the bar ends up empty and is skipped. At -10 dB the low segment is
        // full, the middle one starts at the bar's top, and the hot one is left out.
        const auto segment = [&] (float from, float to, juce::Colour colour)
        {
            from = juce::jmax (from, top);

            if (to > from)
            {
                g.setColour (colour);
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (strip.getX(), from, strip.getRight(), to));
            }
        };

        segment (middleRow, strip.getBottom(), lowColour);
        segment (hotRow, middleRow, middleColour);
        segment (strip.getY(), hotRow, hotColour);
    }

    if (isShown (reading.holdDb))
    {
        const auto row = MeterLayout::rowForLevel (reading.holdDb);
        // The colour follows the held level, not the bar: a peak held at -5 dB stays in the hot
        // colour while the bar is back in the low range. Brightening sets the mark off from a bar
        // of the same colour.
        g.setColour (colourAt (reading.holdDb).brighter (0.4f));
        g.fillRect (juce::Rectangle<float> (strip.getX() - 0.5f, row - 1.0f, strip.getWidth() + 1.0f, 1.5f));
    }

    const auto mark = clipMarkDesign (channel);
    g.setColour (reading.clipped ? hotColour : unlitClipColour);
    g.fillRoundedRectangle (mark, 1.5f);

    if (reading.clipped)
    {
        g.setColour (hotColour.withAlpha (0.35f));
        g.fillRoundedRectangle (mark.expanded (1.5f), 2.5f);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawRoundedRectangle (mark, 1.5f, 0.75f);
    }
}

// The point is in the component's pixels, so the margin of 2 stays two pixels at every window
// size, unlike the margins used in painting, which scale.
bool StereoLevelMeter::hitTest (int x, int y)
{
    const auto point = juce::Point<int> (x, y).toFloat();

    for (int i = 0; i < 2; ++i)
        if (getClipMarkBounds (i).expanded (2.0f).contains (point))
            return true;

    return false;
}

void StereoLevelMeter::mouseDown (const juce::MouseEvent& event)
{
    for (int i = 0; i < 2; ++i)
    {
        // This repeats hitTest's area to learn which channel was meant. The two margins have to
        // stay equal, or some accepted clicks would do nothing.
        if (getClipMarkBounds (i).expanded (2.0f).contains (event.position))
        {
            channels[i].ballistics.clearClip();
            repaintChanged (channels[i]);
        }
    }
}
