/*
 * Tests how PictureSet picks an encoded source for a pixel size, resamples it and shares the
 * copies, using tiny one-colour pictures whose colour reveals the source used. getDecodeCount
 * tells whether a set did the work itself or took a picture prepared ahead. Preparation has two
 * steps: reserve registers the picture and returns the work, and calling that work makes it.
 * Prepared pictures are shared by the whole program, so each test here that reserves some leaves
 * none behind; a leftover would upset another test's counts. The last test checks drawing at
 * several screen scales.
 */
#include "controls/PictureSet.h"
#include "unit/controls/ControlsTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ControlsTest;

namespace
{
    /** An opaque picture of one colour, encoded as the embedded backgrounds are. */
    struct EncodedPicture
    {
        EncodedPicture (int w, int h, juce::Colour colour) : width (w), height (h)
        {
            juce::Image image (juce::Image::RGB, w, h, true);
            image.clear (image.getBounds(), colour);
            // Writes into png, replacing its content. The stream ends with the constructor, which
            // trims the block to the bytes written, so source() reports the right size afterwards.
            juce::MemoryOutputStream stream (png, false);
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }

        // Hands out a pointer into png, not a copy, so this object has to outlive any use of the
        // source.
        PictureSet::Source source() const { return { static_cast<const char*> (png.getData()), (int) png.getSize(), width, height }; }

        juce::MemoryBlock png;
        int width, height;
    };

    /** Two densities of one design, told apart by their colour. */
    struct TwoDensities
    {
        EncodedPicture small { 4, 2, juce::Colours::red };
        EncodedPicture large { 8, 4, juce::Colours::blue };
        // Must stay below the two pictures: members are initialised in order, and this one reads
        // their encoded bytes.
        PictureSet set { { small.source(), large.source() } };
    };

    /** Two densities and a copy kept for one size between them. */
    struct WithACopyForOneSize
    {
        EncodedPicture small { 4, 2, juce::Colours::red };
        EncodedPicture oneSize { 6, 3, juce::Colours::green };
        EncodedPicture large { 8, 4, juce::Colours::blue };

        std::vector<PictureSet::Source> sources() const
        {
            auto kept = oneSize.source();
            // Marks the copy as usable at exactly 6 x 3, so it is never a starting point for
            // another size.
            kept.onlyAtItsSize = true;
            return { small.source(), kept, large.source() };
        }

        // sources() reads the three pictures above, so they must be declared first.
        PictureSet set { sources() };
    };

    /** A picture whose neighbouring pixels all differ, so that any resampling shows. */
    juce::Image checkerboard (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, (x + y) % 2 == 0 ? juce::Colours::white : juce::Colours::black);

        return image;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Comparing sizes first keeps the loops inside both images.
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 0)
                    return false;

        return true;
    }
}

TEST (PictureSet, DrawsFromTheSmallestSourceWithEnoughPixelsElseTheLargest)
{
    struct Case { int width, height; juce::Colour drawnFrom; };
    const Case cases[] {
        { 4, 2, juce::Colours::red },   // the small source at its own size
        { 3, 1, juce::Colours::red },   // scaled down from the small one
        { 5, 2, juce::Colours::blue },  // wider than the small one: down from the large one
        { 4, 3, juce::Colours::blue },  // taller than the small one
        { 8, 4, juce::Colours::blue },
        { 16, 8, juce::Colours::blue }, // larger than any: up from the largest
    };

    for (const auto& c : cases)
    {
        // A new set per case, so that no copy kept from an earlier size can answer.
        TwoDensities pictures;
        const auto picture = pictures.set.atPixelSize (c.width, c.height);

        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (c.width, c.height));
        // Resampling may round a channel by 1 in the middle; the corner, at the edge of the
        // filter, is allowed 3.
        EXPECT_LE (channelDistance (picture.getPixelAt (c.width / 2, c.height / 2), c.drawnFrom), 1) << c.width << " x " << c.height;
        EXPECT_LE (channelDistance (picture.getPixelAt (c.width - 1, c.height - 1), c.drawnFrom), 3)
            << c.width << " x " << c.height << ": the far corner is the picture's, not uncleared memory's";
    }
}

TEST (PictureSet, ACopyKeptForOneSizeIsDrawnAtThatSizeOnly)
{
    struct Case { int width, height; juce::Colour drawnFrom; };
    const Case cases[] {
        { 6, 3, juce::Colours::green },
        { 5, 2, juce::Colours::blue },  // the copy would be big enough, but it is never resampled
        { 7, 4, juce::Colours::blue },
        { 4, 2, juce::Colours::red },
        { 3, 1, juce::Colours::red },
    };

    for (const auto& c : cases)
    {
        WithACopyForOneSize pictures;
        const auto picture = pictures.set.atPixelSize (c.width, c.height);

        ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (c.width, c.height));
        EXPECT_LE (channelDistance (picture.getPixelAt (c.width / 2, c.height / 2), c.drawnFrom), 1) << c.width << " x " << c.height;
    }
}

TEST (PictureSet, APicturePreparedAheadIsTakenOnceByTheFirstSetAskingForItsSize)
{
    WithACopyForOneSize pictures;
    // The trailing parentheses run the returned work at once, on this thread.
    PictureSet::reserve (pictures.sources(), 6, 3)();
    PictureSet::reserve (pictures.sources(), 5, 2)();

    // Prepared on another thread, as at the program's start.
    std::thread (PictureSet::reserve (pictures.sources(), 3, 1)).join();

    EXPECT_EQ (pictures.set.atPixelSize (3, 1).getPixelAt (1, 0), juce::Colours::red);
    // The count belongs to the set, so work done by the preparation does not appear in it.
    EXPECT_EQ (pictures.set.getDecodeCount(), 0) << "the prepared picture was taken";

    const auto taken = pictures.set.atPixelSize (6, 3);
    EXPECT_EQ (taken.getPixelAt (3, 1), juce::Colours::green);
    EXPECT_EQ (pictures.set.getDecodeCount(), 0);

    PictureSet another (pictures.sources());
    // The first set already took the prepared 6 x 3, so this one has to decode for itself.
    EXPECT_EQ (another.atPixelSize (6, 3).getPixelAt (3, 1), juce::Colours::green);
    EXPECT_EQ (another.getDecodeCount(), 1) << "a prepared picture is taken once";

    PictureSet::forgetPrepared();
    // The 5 x 2 picture was prepared but dropped just above, which raises the count from 1 to 2.
    EXPECT_LE (channelDistance (another.atPixelSize (5, 2).getPixelAt (2, 1), juce::Colours::blue), 1);
    EXPECT_EQ (another.getDecodeCount(), 2) << "what nobody took is let go";
}

TEST (PictureSet, APictureBeingMadeAheadIsWaitedForNotMadeAgain)
{
    // However the two threads meet, the set asking takes the reserved picture: ready, or by
    // waiting until it is.
    WithACopyForOneSize pictures;
    // Reserved here, before the thread starts, so the reservation exists by the time the set asks.
    // Reserving inside the thread would let the set come first and decode its own.
    auto preparation = PictureSet::reserve (pictures.sources(), 6, 3);
    std::thread maker (std::move (preparation));

    EXPECT_EQ (pictures.set.atPixelSize (6, 3).getPixelAt (3, 1), juce::Colours::green);
    EXPECT_EQ (pictures.set.getDecodeCount(), 0) << "the picture was made twice";
    // The thread reads the encoded bytes in pictures, so it must end before they are destroyed.
    maker.join();
    EXPECT_EQ (PictureSet::countPrepared(), 0u);
}

TEST (PictureSet, AReservationGivenUpOrForgottenHoldsNobodyUp)
{
    WithACopyForOneSize pictures;

    // Work that never runs (a thread that could not start) gives its reservation up.
    {
        // Merely reserving counts as prepared; destroying the work without calling it at the end
        // of this block takes the count back to 0.
        const auto neverRun = PictureSet::reserve (pictures.sources(), 6, 3);
        EXPECT_EQ (PictureSet::countPrepared(), 1u);
    }
    EXPECT_EQ (PictureSet::countPrepared(), 0u);
    EXPECT_EQ (pictures.set.atPixelSize (6, 3).getPixelAt (3, 1), juce::Colours::green);
    EXPECT_EQ (pictures.set.getDecodeCount(), 1);

    // Forgotten before the work ran: the set makes its own, and the work's picture goes.
    auto late = PictureSet::reserve (pictures.sources(), 5, 2);
    PictureSet::forgetPrepared();
    EXPECT_LE (channelDistance (pictures.set.atPixelSize (5, 2).getPixelAt (2, 1), juce::Colours::blue), 1);
    EXPECT_EQ (pictures.set.getDecodeCount(), 2);
    // The work still runs, but its reservation is gone, so the result has nowhere to be kept.
    late();
    EXPECT_EQ (PictureSet::countPrepared(), 0u) << "a picture nobody wants any more was kept";
}

TEST (PictureSet, DecodesOnlyWhenASizeFirstNeedsItAndSharesCopiesOfTheLatestSizes)
{
    TwoDensities pictures;
    auto& set = pictures.set;
    EXPECT_EQ (set.getDecodeCount(), 0) << "nothing before a size asks";

    EXPECT_FALSE (set.atPixelSize (0, 4).isValid());
    EXPECT_EQ (set.getDecodeCount(), 0) << "an empty size needs no picture";

    const auto first = set.atPixelSize (6, 3);
    EXPECT_EQ (set.getDecodeCount(), 1);
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // they look alike.
    EXPECT_EQ (set.atPixelSize (6, 3), first) << "the same size shares the copy";
    EXPECT_EQ (set.getDecodeCount(), 1);

    const auto second = set.atPixelSize (3, 1);
    // Besides checking the copy, this makes 6 x 3 the most recently used, leaving 3 x 1 as the one
    // to be pushed out next.
    EXPECT_EQ (set.atPixelSize (6, 3), first) << "two sizes are kept";
    EXPECT_EQ (set.getDecodeCount(), 2);

    set.atPixelSize (5, 2);   // a third size pushes out the least recently used, 3 x 1
    EXPECT_EQ (set.atPixelSize (6, 3), first);
    // 5 x 2 comes from the same large source as 6 x 3, yet it costs a decode of its own.
    EXPECT_EQ (set.getDecodeCount(), 3);
    // The local still holds the old copy, so its pixel data cannot be reused and a newly made one
    // must compare as different.
    EXPECT_NE (set.atPixelSize (3, 1), second);
    EXPECT_EQ (set.getDecodeCount(), 4);
}

TEST (PictureSet, FinishDrawsOnceOnEachNewCopyWithItsScale)
{
    EncodedPicture small { 4, 2, juce::Colours::red };
    juce::Array<float> finishedAt;
    // The callback keeps a reference to the array, which is therefore declared before the set.
    PictureSet set ({ small.source() }, [&finishedAt] (juce::Image& copy, float scale)
    {
        finishedAt.add (scale);
        copy.setPixelAt (0, 0, juce::Colours::lime);
    });

    const auto once = set.atPixelSize (4, 2);
    // The same size again is answered by the kept copy, so the callback does not run and no third
    // entry appears.
    set.atPixelSize (4, 2);
    set.atPixelSize (8, 4, 2.0f);

    EXPECT_EQ (finishedAt, juce::Array<float> ({ 1.0f, 2.0f }));
    EXPECT_EQ (once.getPixelAt (0, 0), juce::Colours::lime);
    EXPECT_EQ (set.atPixelSize (4, 2).getPixelAt (1, 0), juce::Colours::red) << "only the copy was drawn on";
}

TEST (PictureSet, APictureOfTheScreensPixelsIsDrawnOneToOne)
{
    for (const auto scale : { 1.0f, 2.0f, 3.0f })
    {
        const juce::Rectangle<int> area (3, 5, 7, 4);
        // The picture has the area's size in physical pixels: at scale 2 the 7 x 4 area needs 14 x
        // 8, drawn from (6, 10) on a 24 x 20 screen.
        const auto picture = checkerboard (physicalLength (area.getWidth(), scale), physicalLength (area.getHeight(), scale));

        juce::Image screen (juce::Image::ARGB, physicalLength (12, scale), physicalLength (10, scale), true);
        {
            // The surrounding braces end this Graphics before the screen's pixels are read.
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (scale));
            EXPECT_EQ (physicalScaleOf (g), scale);
            drawPictureInto (g, picture, area);
        }

        const auto drawn = screen.getClippedImage ((area.toFloat() * scale).toNearestInt()).createCopy();
        // In a checkerboard, a shift by one pixel or any smoothing changes the colours, so
        // equality proves a one-to-one copy.
        EXPECT_TRUE (samePixels (drawn, picture)) << "at scale " << scale;
    }
}
