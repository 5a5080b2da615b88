// Prints where the panel puts its controls in a window at the default size, as shell variables
// for the end-to-end scenarios: they click and look where the panel really draws, however its
// layout changes. Places are in the window's content, whose top left is the menu bar's.
//
//   name="x y width height"       a control's bounds; controlsArea, the part of the picture the
//                                 controls cover, over whose centre the blank panel writes its status
//   nameX, nameTopY, nameBottomY  a fader's thumb column, and the thumb's centre at the fader's
//                                 maximum and minimum, nameMax and nameMin (values between lie linearly)
#include "layout/PanelLayout.h"
#include "panel/MainComponent.h"
#include "platform/PlatformSelection.h"
#include "support/XErrors.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
    FILE* variables = stdout;

    juce::Component* find (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name || child->getComponentID() == name)
                return child;

            if (auto* found = find (*child, name))
                return found;
        }

        return nullptr;
    }

    void printBounds (const char* variable, juce::Rectangle<int> r)
    {
        std::fprintf (variables, "%s=\"%d %d %d %d\"\n", variable, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    }

    bool printControl (MainComponent& panel, const char* variable, const char* name)
    {
        auto* control = find (panel, name);

        if (control == nullptr)
            return false;

        printBounds (variable, panel.getLocalArea (control->getParentComponent(), control->getBounds()));
        return true;
    }

    bool printFader (MainComponent& panel, const juce::String& variable, const char* name)
    {
        auto* fader = dynamic_cast<juce::Slider*> (find (panel, name));

        if (fader == nullptr)
            return false;

        const auto bounds = panel.getLocalArea (fader->getParentComponent(), fader->getBounds());
        const auto at = [&] (double value)
        {
            return panel.getLocalPoint (fader, juce::Point<float> (0.0f, fader->getPositionOfValue (value))).y;
        };

        printBounds (variable.toRawUTF8(), bounds);
        const auto* v = variable.toRawUTF8();
        std::fprintf (variables, "%sX=%d\n%sTopY=%d\n%sBottomY=%d\n%sMin=%g\n%sMax=%g\n", v, bounds.getCentreX(),
                     v, juce::roundToInt (at (fader->getMaximum())), v, juce::roundToInt (at (fader->getMinimum())),
                     v, fader->getMinimum(), v, fader->getMaximum());
        return true;
    }
}

int main()
{
    // The device code reports on standard output: the variables go out on a copy of it, alone.
    variables = ::fdopen (::dup (STDOUT_FILENO), "w");

    if (variables == nullptr || std::freopen ("/dev/null", "w", stdout) == nullptr)
        return 1;

    // The simulated microphone, unplugged: the panel only needs a backend to be built.
    ::setenv ("KESTROLA_BACKEND", "sim", 1);
    ::setenv ("KESTROLA_SIM_ATTACHED", "0", 1);
    ::unsetenv ("KESTROLA_SIM_SOCKET");

    const juce::ScopedJuceInitialiser_GUI framework;
    TestSupport::ignoreXErrorsAsTheApplicationDoes();
    const auto platform = startPlatformFromEnvironment();
    bool found = true;

    {
        MainComponent panel;
        panel.setSize (PanelLayout::defaultWidth, PanelLayout::defaultHeight + panel.getMenuBarHeight());

        std::fprintf (variables, "menuBarHeight=%d\ndefaultWidth=%d\ndefaultHeight=%d\n",
                     panel.getMenuBarHeight(), PanelLayout::defaultWidth, PanelLayout::defaultHeight);

        const auto scale = juce::AffineTransform::scale ((float) PanelLayout::defaultWidth / (float) PanelLayout::referenceWidth,
                                                         (float) PanelLayout::defaultHeight / (float) PanelLayout::referenceHeight);
        printBounds ("controlsArea", PanelLayout::controlsArea().toFloat().transformedBy (scale).getSmallestIntegerContainer()
                                         .translated (0, panel.getMenuBarHeight()));

        found = printControl (panel, "muteIn", "MuteIn") && found;
        found = printControl (panel, "muteOut", "MuteOut") && found;
        found = printControl (panel, "knob", "VolMon") && found;
        found = printControl (panel, "inputGroup", "sliderGroupIn") && found;
        found = printControl (panel, "outputGroup", "sliderGroupOut") && found;

        for (const auto* label : { "monitorLabel", "inLeftLabel", "inRightLabel", "outLeftLabel", "outRightLabel" })
            found = printControl (panel, label, label) && found;

        auto* input = dynamic_cast<SliderStereoGroup*> (find (panel, "sliderGroupIn"));
        auto* output = dynamic_cast<SliderStereoGroup*> (find (panel, "sliderGroupOut"));

        if (input != nullptr && output != nullptr)
        {
            input->getLeftSlider().setComponentID ("inLeftFader");
            input->getRightSlider().setComponentID ("inRightFader");
            output->getLeftSlider().setComponentID ("outLeftFader");
            output->getRightSlider().setComponentID ("outRightFader");

            for (const auto* fader : { "inLeftFader", "inRightFader", "outLeftFader", "outRightFader" })
                found = printFader (panel, fader, fader) && found;
        }
        else
        {
            found = false;
        }
    }

    if (! found)
        std::fprintf (stderr, "the panel has not all the controls the scenarios look for\n");

    std::fclose (variables);
    return found ? 0 : 1;
}
