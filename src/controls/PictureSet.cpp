#include "controls/PictureSet.h"

namespace
{
    /** As Image::rescaled, on a cleared picture: the framework leaves an opaque one uncleared, and
        the partly covered last column then mixes in whatever memory held before.
    */
    juce::Image rescaled (const juce::Image& source, int width, int height)
    {
        if (source.getWidth() == width && source.getHeight() == height)
            return source;

        juce::Image result (source.getFormat(), width, height, true);
        juce::Graphics g (result);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (source, juce::AffineTransform::scale ((float) width / (float) source.getWidth(),
                                                                      (float) height / (float) source.getHeight()));
        return result;
    }
}

PictureSet::PictureSet (std::vector<Source> sourcesToUse, Finish finishToUse)
    : sources (std::move (sourcesToUse)), finish (std::move (finishToUse))
{
    jassert (! sources.empty());
}

const PictureSet::Source& PictureSet::sourceFor (int width, int height) const
{
    const Source* chosen = nullptr;

    for (const auto& source : sources)
    {
        const bool bigEnough = source.width >= width && source.height >= height;
        const bool chosenBigEnough = chosen != nullptr && chosen->width >= width && chosen->height >= height;

        if (chosen == nullptr
            || (bigEnough && (! chosenBigEnough || source.width < chosen->width))
            || (! bigEnough && ! chosenBigEnough && source.width > chosen->width))
            chosen = &source;
    }

    return *chosen;
}

juce::Image PictureSet::atPixelSize (int width, int height, float scale)
{
    if (width <= 0 || height <= 0)
        return {};

    const auto found = std::find_if (copies.begin(), copies.end(), [&] (const Copy& c)
    {
        return c.width == width && c.height == height && c.scale == scale;
    });

    if (found != copies.end())
    {
        std::rotate (copies.begin(), found, found + 1);
        return copies.front().image;
    }

    const auto& source = sourceFor (width, height);
    const auto decoded = juce::ImageFileFormat::loadFrom (source.data, (size_t) source.dataSize);
    ++decodeCount;

    if (! decoded.isValid())
        return {};

    // At the source's own size this is the decoded picture itself, which nothing else holds.
    auto copy = rescaled (decoded, width, height);

    if (finish != nullptr)
        finish (copy, scale);

    copies.insert (copies.begin(), { width, height, scale, copy });

    if (copies.size() > keptSizes)
        copies.resize (keptSizes);

    return copy;
}

void PictureSet::draw (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto scale = physicalScaleOf (g);
    drawPictureInto (g, atPixelSize (physicalLength (area.getWidth(), scale), physicalLength (area.getHeight(), scale), scale), area);
}

//==============================================================================
void drawPictureInto (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area)
{
    if (! picture.isValid() || area.isEmpty())
        return;

    if (picture.getWidth() == area.getWidth() && picture.getHeight() == area.getHeight())
    {
        g.drawImageAt (picture, area.getX(), area.getY());
        return;
    }

    g.drawImageTransformed (picture, juce::AffineTransform::scale ((float) area.getWidth() / (float) picture.getWidth(),
                                                                   (float) area.getHeight() / (float) picture.getHeight())
                                         .translated ((float) area.getX(), (float) area.getY()));
}

float physicalScaleOf (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

int physicalLength (int length, float scale)
{
    return juce::roundToInt ((float) length * scale);
}
