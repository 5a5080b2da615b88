#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** One picture of the panel, embedded encoded at several pixel densities of the same design.

    Nothing is decoded until a size first asks for the picture. A request names the pixels it
    will fill; the picture is drawn from the smallest source with at least that many pixels
    (else the largest) and resampled when the sizes differ, so a desktop that scales by 2 gets
    the picture drawn at twice the size rather than the small one stretched. The copies made for
    the latest sizes are kept, so that everything showing the picture at one size shares them;
    a source is kept decoded only while one of them is that source itself.
*/
class PictureSet
{
public:
    /** One encoded picture and its pixel size. A copy kept for one size only, already resampled
        from the next density up, is drawn at exactly that size and never resampled itself. */
    struct Source
    {
        const char* data;
        int dataSize;
        int width;
        int height;
        bool onlyAtItsSize = false;
    };

    /** The picture resampled to width x height, the way every copy at a new size is made. */
    static juce::Image resampled (const juce::Image& picture, int width, int height);

    /** Draws on a copy made at a new size before it is handed out; scale is the copy's width over
        the width it is shown at. */
    using Finish = std::function<void (juce::Image& copy, float scale)>;

    PictureSet (std::vector<Source> sources, Finish finish = {});

    /** The picture at exactly width x height pixels, for showing at width / scale logical pixels
        wide, or an invalid image when the size is empty or no source can be decoded. */
    juce::Image atPixelSize (int width, int height, float scale = 1.0f);

    /** Draws the picture filling area (logical pixels), at the density g paints with. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area);

    /** The work of preparing one picture ahead, reserved but not yet done: from the moment it
        is reserved until it is done, the first set asking for that size waits for it instead of
        making the picture a second time. Run it once, on any thread; work dropped without
        being run gives up its reservation, and nobody waits for it any longer. */
    class Preparation
    {
    public:
        Preparation (Preparation&& other) noexcept;
        Preparation& operator= (Preparation&&) = delete;
        ~Preparation();

        void operator()();

    private:
        friend class PictureSet;
        Preparation (const Source& source, int width, int height, uint64_t id);

        Source source;
        int width, height;
        uint64_t id;   // 0 once run or moved from
    };

    /** Reserves the picture of these sources for width x height pixels and returns the work
        that makes it. The start of the program reserves its first paint's picture and makes it
        on a thread of its own while the window is put on screen. */
    [[nodiscard]] static Preparation reserve (const std::vector<Source>& sources, int width, int height);

    /** Lets go of prepared pictures no set has taken. */
    static void forgetPrepared();

    /** Number of pictures prepared or being prepared that no set has taken yet. */
    static size_t countPrepared();

    /** How many of the latest sizes keep their copies. */
    static constexpr size_t keptSizes = 2;

    /** Number of sources decoded so far: it tells whether a size needed one. */
    int getDecodeCount() const noexcept { return decodeCount; }

private:
    struct Copy
    {
        int width, height;
        float scale;
        juce::Image image;
    };

    static const Source& sourceFor (const std::vector<Source>& sources, int width, int height);
    static juce::Image make (const Source& source, int width, int height);
    static juce::Image takePrepared (const Source& source, int width, int height);

    std::vector<Source> sources;
    Finish finish;
    std::vector<Copy> copies;   // the most recently used first
    int decodeCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureSet)
};

/** Draws picture into area of g, mapping its pixels onto the area: one to one where the
    pixels g paints into match the picture's size. */
void drawPictureInto (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area);

/** How many pixels g paints per logical pixel: the display's scale and any transform. */
float physicalScaleOf (juce::Graphics& g);

/** The number of pixels that length logical pixels covers at scale. */
int physicalLength (int length, float scale);
