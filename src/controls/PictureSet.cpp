#include "controls/PictureSet.h"

#include <mutex>

namespace
{
    /** A picture made ahead for a size, by the source it was made from. */
    struct Prepared
    {
        const char* data;
        int width, height;
        juce::Image image;
    };

    std::mutex preparedLock;
    std::vector<Prepared> prepared;
}

// As Image::rescaled, on a cleared picture: the framework leaves an opaque one uncleared, and the
// partly covered last column then mixes in whatever memory held before.
juce::Image PictureSet::resampled (const juce::Image& source, int width, int height)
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

PictureSet::PictureSet (std::vector<Source> sourcesToUse, Finish finishToUse)
    : sources (std::move (sourcesToUse)), finish (std::move (finishToUse))
{
    jassert (! sources.empty());
}

const PictureSet::Source& PictureSet::sourceFor (const std::vector<Source>& sources, int width, int height)
{
    const Source* chosen = nullptr;

    for (const auto& source : sources)
        if (source.onlyAtItsSize && source.width == width && source.height == height)
            return source;

    for (const auto& source : sources)
    {
        if (source.onlyAtItsSize)
            continue;

        const bool bigEnough = source.width >= width && source.height >= height;
        const bool chosenBigEnough = chosen != nullptr && chosen->width >= width && chosen->height >= height;

        if (chosen == nullptr
            || (bigEnough && (! chosenBigEnough || source.width < chosen->width))
            || (! bigEnough && ! chosenBigEnough && source.width > chosen->width))
            chosen = &source;
    }

    // A set holds at least one source for every size.
    jassert (chosen != nullptr);
    return chosen != nullptr ? *chosen : sources.front();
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

    const auto& source = sourceFor (sources, width, height);
    auto copy = takePrepared (source, width, height);

    if (! copy.isValid())
    {
        copy = make (source, width, height);
        ++decodeCount;
    }

    if (! copy.isValid())
        return {};

    if (finish != nullptr)
        finish (copy, scale);

    copies.insert (copies.begin(), { width, height, scale, copy });

    if (copies.size() > keptSizes)
        copies.resize (keptSizes);

    return copy;
}

juce::Image PictureSet::make (const Source& source, int width, int height)
{
    const auto decoded = juce::ImageFileFormat::loadFrom (source.data, (size_t) source.dataSize);

    // At the source's own size this is the decoded picture itself, which nothing else holds.
    return decoded.isValid() ? resampled (decoded, width, height) : juce::Image();
}

void PictureSet::prepare (const std::vector<Source>& sourcesToUse, int width, int height)
{
    if (sourcesToUse.empty() || width <= 0 || height <= 0)
        return;

    const auto& source = sourceFor (sourcesToUse, width, height);
    auto picture = make (source, width, height);

    const std::scoped_lock lock (preparedLock);
    prepared.push_back ({ source.data, width, height, std::move (picture) });
}

juce::Image PictureSet::takePrepared (const Source& source, int width, int height)
{
    const std::scoped_lock lock (preparedLock);

    const auto found = std::find_if (prepared.begin(), prepared.end(), [&] (const Prepared& p)
    {
        return p.data == source.data && p.width == width && p.height == height;
    });

    if (found == prepared.end())
        return {};

    auto picture = std::move (found->image);
    prepared.erase (found);
    return picture;
}

void PictureSet::forgetPrepared()
{
    const std::scoped_lock lock (preparedLock);
    prepared.clear();
}

size_t PictureSet::countPrepared()
{
    const std::scoped_lock lock (preparedLock);
    return prepared.size();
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
