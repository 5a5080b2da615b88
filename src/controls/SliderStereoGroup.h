#pragma once

#include "controls/KeyboardSlider.h"
#include "controls/SliderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A stereo level control: two vertical faders, "Left" and "Right", in dB.

    Each fader moves alone. While the pointer rests in the strip between the two fader centres
    the group is linked: moving one fader carries the other along by the same amount, and a drag
    or a wheel turn on the group's own background moves both by one fixed step.

    From the keyboard (see KeyboardSlider) a focused fader moves by keyFineStep or keyCoarseStep
    through the same change as a drag, so a linked group carries the other fader along too.

    The group paints nothing itself; its faders draw only their thumb pictures. The group owns
    them: it rescales the look's pictures with the window and shows the highlighted one while
    linked, on its own faders only. Listeners
    receive asynchronous action messages: "volume_update" after every user change,
    "volume_update+" / "volume_update-" after a linked step, and "volume_update" followed by the
    fader's and the group's names when setLevels shows a value that differs from the fader's.
*/
class SliderStereoGroup : public juce::Component,
                          public FaderThumbSource,
                          public juce::Slider::Listener,
                          public juce::Timer,
                          public juce::ActionBroadcaster
{
public:
    /** Builds the two faders and starts sampling the pointer every 200 ms. */
    explicit SliderStereoGroup (const juce::String& groupName);

    /** Takes the look-and-feel off both faders; the look-and-feel itself belongs to the caller. */
    ~SliderStereoGroup() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;
    void sliderDragStarted (juce::Slider*) override;

    /** Starts or stops sampling the pointer (it starts with the group): nobody points at a
        window that is not on screen, and the sampling would only wake the program. */
    void setPointerSampling (bool sample);

    /** Takes one sample of the pointer now, as the timer would. */
    void samplePointerNow()     { timerCallback(); }

    /** Gives both faders their range (in dB, interval 0.25, value 0) and look-and-feel. The look-
        and-feel must outlive the faders' use of it (see removeLookAndFeel). The colours are set
        on the faders but the fader look paints neither background nor track.
    */
    void configSliders (juce::Range<double> range, VeltSliderLookAndFeel& look,
                        juce::Colour backgroundColour, juce::Colour trackColour);

    /** Recomputes the faders' rectangles and the thumb pictures for the scale factors (1.0 is
        the design size) and returns the group's own bounds at that scale, below topOffset.
    */
    juce::Rectangle<int> getNewPos (double sx, double sy);

    /** Shows values read from the device. Sends "volume_update<fader><group>" for each fader whose
        shown value differs, then sets both faders without notification. Out-of-range values are
        shown clamped but kept unclamped as the base of the next linked move.
    */
    void setLevels (double left, double right);

    /** Takes the look-and-feel off both faders. */
    void removeLookAndFeel();

    /** For a device whose side is one value for both channels: moving either fader takes the
        other to the same value, since the device cannot hold two. Off by default. */
    void setOneValueForBoth (bool shared) noexcept   { oneValueForBoth = shared; }

    /** Moves both faders by one linked step: up for a negative direction ("volume_update+"),
        down for a positive one ("volume_update-").
    */
    void moveLinkedSliders (int direction);

    /** Shows the highlighted thumb on this group's faders while linked and the normal one
        otherwise, when that changed.
    */
    void switchLookAndFeel();

    /** The pictures this group's faders draw their thumbs with. */
    const FaderThumbs& getThumbs() const noexcept override { return thumbs; }

    juce::Slider& getLeftSlider() noexcept      { return *leftSlider; }
    juce::Slider& getRightSlider() noexcept     { return *rightSlider; }
    double getLeftValue() const                 { return leftSlider->getValue(); }
    double getRightValue() const                { return rightSlider->getValue(); }

    /** Whether the faders move together. */
    bool isLinked() const noexcept              { return mouseInLinkArea; }

    /** The strip between the fader centres that links the faders while the pointer is in it. */
    juce::Rectangle<int> getLinkArea() const noexcept { return linkArea; }

    /** The value change of one linked step, in dB. */
    double getLinkStep() const noexcept         { return linkStep; }

    /** The left fader's rectangle at the design size, in group coordinates. */
    juce::Rectangle<int> leftFaderDesign;

    /** The right fader's rectangle at the design size; only its x is used. */
    juce::Rectangle<int> rightFaderDesign;

    /** The group's rectangle in its parent at the design size. */
    juce::Rectangle<int> groupDesign;

    /** Pixels added, unscaled, to the group's scaled y (the parent's menu bar height). */
    int topOffset = 0;

    /** The right fader's scaled rectangle; only its x is used. */
    juce::Rectangle<int> rightFaderBounds;

    /** The left fader's scaled rectangle; its y, width and height serve both faders. */
    juce::Rectangle<int> leftFaderBounds;

private:
    static constexpr int hoverSamplingMs = 200;
    static constexpr double faderInterval = 0.25;

public:
    /** How far the arrow keys and the page keys move a fader, in dB. */
    static constexpr double keyFineStep = faderInterval;
    static constexpr double keyCoarseStep = 3.0;

private:

    void layOutFaders();
    void takeSnapshots();
    void updateLinkState (juce::Point<int> position);

    FaderThumbs thumbs;
    std::unique_ptr<KeyboardSlider> leftSlider;
    std::unique_ptr<KeyboardSlider> rightSlider;
    bool mouseInLinkArea = false;
    bool oneValueForBoth = false;
    bool linkShown = false;
    double doubleClickValue = 0.0;
    juce::String messageText { "volume_update" };
    double leftValue = 0.0;
    double rightValue = 0.0;
    int linkMargin = 2;
    double linkStep = 0.0;
    VeltSliderLookAndFeel* sliderLookAndFeel = nullptr;
    juce::Rectangle<int> linkArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderStereoGroup)
};
