/*  Draws the panel's pictures and writes them as PNG files: each at its own size, and again at
    twice that size for desktops that scale by 2 (every drawing function takes its scale, so any
    whole scale can be drawn the same way).

    To regenerate the pictures after changing this program or the layout in src/layout/PanelLayout.h:

        cmake --build build --target kestrola-artwork
        build/resources/artwork/kestrola-artwork resources/pictures

    then look at them and commit them with the change. The lettering is set in Nimbus Sans and
    URW Gothic (Debian package fonts-urw-base35); the program refuses to run without them, so
    that the pictures never silently change face.

    With a second argument, a PNG file name, it also writes a check picture: the full-size
    background with the live controls' rectangles, thumbs and knob dots drawn over it, and below
    it the About picture with its title and highlighted close button.
*/

#include "AboutArtwork.h"
#include "BackgroundArtwork.h"
#include "Faceplate.h"
#include "LayoutCheck.h"
#include "ThumbArtwork.h"
#include "controls/PictureSet.h"

#include "layout/PanelLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        juce::TemporaryFile temporary (file);

        {
            juce::FileOutputStream stream (temporary.getFile());

            if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }

    /** Pictures without transparency are stored without an alpha channel, which keeps them smaller. */
    juce::Image opaque (const juce::Image& image)
    {
        return image.convertedToFormat (juce::Image::RGB);
    }

    struct Picture
    {
        const char* fileName;
        juce::Image image;
    };

    bool pressedMatchesReleased (const juce::Image& released, const juce::Image& pressed, const char* what)
    {
        const auto differences = LayoutCheck::countDifferencesOutside (released, pressed, BackgroundArtwork::switchableAreas());

        if (differences == 0)
            return true;

        std::cerr << "the pressed " << what << " background differs from the released one in "
                  << differences << " pixels outside the mute buttons" << std::endl;
        return false;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: kestrola-artwork OUTPUT_FOLDER [CHECK_PICTURE.png]" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (const auto missing = Faceplate::findMissingTypeface(); missing.isNotEmpty())
    {
        std::cerr << "the typeface " << missing << " is missing (Debian package fonts-urw-base35)" << std::endl;
        return 1;
    }

    const auto released = BackgroundArtwork::render (PanelLayout::referenceWidth, PanelLayout::referenceHeight, false);
    const auto pressed = BackgroundArtwork::render (PanelLayout::referenceWidth, PanelLayout::referenceHeight, true);
    const auto halfReleased = BackgroundArtwork::render (PanelLayout::halfWidth, PanelLayout::halfHeight, false);
    const auto halfPressed = BackgroundArtwork::render (PanelLayout::halfWidth, PanelLayout::halfHeight, true);

    if (! pressedMatchesReleased (released, pressed, "full-size") || ! pressedMatchesReleased (halfReleased, halfPressed, "half-size"))
        return 1;

    // Twice the size, for desktops that scale by 2. The half-size background at 2x would be the
    // full-size one at 1x, so it is not drawn again.
    const auto released2x = BackgroundArtwork::render (2 * PanelLayout::referenceWidth, 2 * PanelLayout::referenceHeight, false);
    const auto pressed2x = BackgroundArtwork::render (2 * PanelLayout::referenceWidth, 2 * PanelLayout::referenceHeight, true);

    if (! pressedMatchesReleased (released2x.rescaled (PanelLayout::referenceWidth, PanelLayout::referenceHeight),
                                  pressed2x.rescaled (PanelLayout::referenceWidth, PanelLayout::referenceHeight), "double-size"))
        return 1;

    const auto thumb = ThumbArtwork::renderNormal();

    // The panel's first size, at 1x from the full-size drawing and at 2x from the double-size
    // one, exactly as the panel would make it, so that the panel can show it without resampling
    // at start and look the same.
    const auto atDefaultSize = [] (const juce::Image& drawing, int scale = 1)
    {
        return PictureSet::resampled (opaque (drawing), scale * PanelLayout::defaultWidth, scale * PanelLayout::defaultHeight);
    };

    const Picture pictures[] {
        { "background_released.png", opaque (released) },
        { "background_pressed.png", opaque (pressed) },
        { "background_released_default.png", atDefaultSize (released) },
        { "background_pressed_default.png", atDefaultSize (pressed) },
        { "background_half_released.png", opaque (halfReleased) },
        { "background_half_pressed.png", opaque (halfPressed) },
        { "fader_thumb.png", thumb },
        { "fader_thumb_highlighted.png", ThumbArtwork::renderHighlighted() },
        { "about.png", opaque (AboutArtwork::renderBackground()) },
        { "about_close.png", opaque (AboutArtwork::renderCloseButton()) },
        { "about_close_highlighted.png", AboutArtwork::renderCloseButtonHighlighted() },
        { "background_released_2x.png", opaque (released2x) },
        { "background_pressed_2x.png", opaque (pressed2x) },
        { "background_released_default_2x.png", atDefaultSize (released2x, 2) },
        { "background_pressed_default_2x.png", atDefaultSize (pressed2x, 2) },
        { "fader_thumb_2x.png", ThumbArtwork::renderNormal (2) },
        { "fader_thumb_highlighted_2x.png", ThumbArtwork::renderHighlighted (2) },
        { "about_2x.png", opaque (AboutArtwork::renderBackground (2)) },
        { "about_close_2x.png", opaque (AboutArtwork::renderCloseButton (2)) },
        { "about_close_highlighted_2x.png", AboutArtwork::renderCloseButtonHighlighted (2) },
    };

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    for (const auto& picture : pictures)
    {
        if (! writePng (picture.image, folder.getChildFile (picture.fileName)))
        {
            std::cerr << "cannot write " << folder.getChildFile (picture.fileName).getFullPathName() << std::endl;
            return 1;
        }
    }

    if (argc == 3)
    {
        const auto checkFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2]));

        const auto overlay = LayoutCheck::renderOverlay (released, thumb);
        const auto about = LayoutCheck::renderAboutPreview (AboutArtwork::renderBackground(),
                                                            AboutArtwork::renderCloseButtonHighlighted());
        juce::Image check (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight() + about.getHeight(), true);

        {
            juce::Graphics g (check);
            g.drawImageAt (overlay, 0, 0);
            g.drawImageAt (about, 0, overlay.getHeight());
        }

        if (! writePng (check, checkFile))
        {
            std::cerr << "cannot write " << checkFile.getFullPathName() << std::endl;
            return 1;
        }
    }

    return 0;
}
