/*
 * Decodes embedded pictures on demand and hands out copies at exact pixel sizes. A draw converts
 * its area to pixels and asks atPixelSize, which looks in the set's own copies, then in the
 * prepared list that sets share, and only then decodes. reserve adds an unready entry to that
 * list, running the Preparation fills it, possibly on another thread, and takePrepared removes it.
 * preparedLock guards the list; a set's own copies have no lock, so one set must not be used from
 * two threads at once.
 */
#include "controls/PictureSet.h"

#include <condition_variable>
#include <mutex>

namespace
{
    /** A picture made ahead for a size, by the source it was made from; until it is made, the
        reservation of the work that makes it. */
    struct Prepared
    {
        const char* data;
        int width, height;
        uint64_t id;
        bool ready;
        juce::Image image;
    };

    std::mutex preparedLock;
    std::condition_variable preparedChanged;
    std::vector<Prepared> prepared;
    // Raised before use, so the first id is 1 and 0 is left to mark a Preparation with nothing to
    // do.
    uint64_t lastPreparationId = 0;

    // Call with preparedLock held, and keep it while using the iterator, since other threads add
    // and erase entries.
    std::vector<Prepared>::iterator findPreparation (uint64_t id)
    {
        return std::find_if (prepared.begin(), prepared.end(), [&] (const Prepared& p) { return p.id == id; });
    }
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

// With sources 40 and 80 wide in the same proportions, a request 60 wide gets the 80, one 30 wide
// the 40, and one 100 wide the 80. Sizes are ranked by width alone, and the result refers into the
// list passed in.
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
        // The scale counts too, because finish may draw differently at the same pixel size.
        return c.width == width && c.height == height && c.scale == scale;
    });

    if (found != copies.end())
    {
        std::rotate (copies.begin(), found, found + 1);
        return copies.front().image;
    }

    const auto& source = sourceFor (sources, width, height);
    // This can block until another thread has made the picture. What comes back has not been
    // through finish and does not raise decodeCount.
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

    // Drops the least recently used copy; an image already handed out keeps its pixels, as images
    // are reference counted.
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

PictureSet::Preparation PictureSet::reserve (const std::vector<Source>& sourcesToUse, int width, int height)
{
    if (sourcesToUse.empty() || width <= 0 || height <= 0)
        return { {}, 0, 0, 0 };

    // The same choice atPixelSize makes, so that both name the same data and takePrepared finds
    // the entry.
    const auto& source = sourceFor (sourcesToUse, width, height);
    const std::scoped_lock lock (preparedLock);
    const auto id = ++lastPreparationId;
    prepared.push_back ({ source.data, width, height, id, false, {} });
    return { source, width, height, id };
}

PictureSet::Preparation::Preparation (const Source& sourceToUse, int w, int h, uint64_t preparationId)
    : source (sourceToUse), width (w), height (h), id (preparationId)
{
}

// Zeroing the other's id keeps its destructor from erasing the entry this one has yet to fill.
PictureSet::Preparation::Preparation (Preparation&& other) noexcept
    : source (other.source), width (other.width), height (other.height), id (std::exchange (other.id, 0))
{
}

PictureSet::Preparation::~Preparation()
{
    // After a run the id is 0, so the finished picture stays listed until it is taken or
    // forgotten.
    if (id == 0)
        return;

    const std::scoped_lock lock (preparedLock);

    if (const auto found = findPreparation (id); found != prepared.end())
        prepared.erase (found);

    preparedChanged.notify_all();
}

void PictureSet::Preparation::operator()()
{
    if (id == 0)
        return;

    // Decoded before locking, so that other threads can use the list meanwhile; make touches no
    // shared state.
    auto picture = make (source, width, height);
    const std::scoped_lock lock (preparedLock);

    // Forgotten meanwhile (the start is over): nobody wants it any more.
    if (const auto found = findPreparation (std::exchange (id, 0)); found != prepared.end())
    {
        found->image = std::move (picture);
        // Set even for an invalid picture, or a set waiting for it would go on waiting instead of
        // trying itself.
        found->ready = true;
    }

    preparedChanged.notify_all();
}

// The calling thread must not be the one still due to run the matching Preparation, or the wait
// would not end.
juce::Image PictureSet::takePrepared (const Source& source, int width, int height)
{
    std::unique_lock lock (preparedLock);

    for (;;)
    {
        // Searched afresh after each wake, because waiting releases the lock and the entry may
        // have moved or gone.
        const auto found = std::find_if (prepared.begin(), prepared.end(), [&] (const Prepared& p)
        {
            return p.data == source.data && p.width == width && p.height == height;
        });

        if (found == prepared.end())
            return {};

        if (found->ready)
        {
            auto picture = std::move (found->image);
            prepared.erase (found);
            return picture;
        }

        // Being made: waiting for it costs less than making it again beside it.
        preparedChanged.wait (lock);
    }
}

// Work still running then finds no entry and drops its picture, and sets waiting for one wake to
// make their own.
void PictureSet::forgetPrepared()
{
    const std::scoped_lock lock (preparedLock);
    prepared.clear();
    preparedChanged.notify_all();
}

size_t PictureSet::countPrepared()
{
    const std::scoped_lock lock (preparedLock);
    return prepared.size();
}

void PictureSet::draw (juce::Graphics& g, juce::Rectangle<int> area)
{
    // An area of 100 x 40 at scale 1.5 asks for 150 x 60 pixels; fitting that copy into the area
    // shrinks it by 1.5, which g's own scale undoes, so pixels land one to one.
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
