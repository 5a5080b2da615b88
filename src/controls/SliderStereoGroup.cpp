#include "controls/SliderStereoGroup.h"

SliderStereoGroup::SliderStereoGroup (const juce::String& groupName)
{
    setName (groupName);

    leftSlider = std::make_unique<KeyboardSlider> ("Left");
    rightSlider = std::make_unique<KeyboardSlider> ("Right");
    leftSlider->setExplicitFocusOrder (1);
    rightSlider->setExplicitFocusOrder (2);

    for (auto* slider : { leftSlider.get(), rightSlider.get() })
    {
        slider->addListener (this);
        addAndMakeVisible (slider);
        slider->setScrollWheelEnabled (true);
        // A press on the track leaves the thumb where it is; a drag moves it from there.
        slider->setSliderSnapsToMousePosition (false);
    }

    startTimer (hoverSamplingMs);
}

SliderStereoGroup::~SliderStereoGroup()
{
    removeLookAndFeel();
}

//==============================================================================
void SliderStereoGroup::mouseMove (const juce::MouseEvent& e)
{
    updateLinkState (e.getPosition());
}

void SliderStereoGroup::mouseDown (const juce::MouseEvent& e)
{
    updateLinkState (e.getPosition());
}

void SliderStereoGroup::mouseDrag (const juce::MouseEvent& e)
{
    if (! mouseInLinkArea)
        return;

    // Measured from the press point, not from the previous event: every drag event while the
    // pointer stays on one side of the press point adds another step.
    const auto d = juce::roundToInt (e.position.y - e.mouseDownPosition.y);

    if (d < 0)
        moveLinkedSliders (-1);
    else if (d > 0)
        moveLinkedSliders (1);
}

void SliderStereoGroup::mouseUp (const juce::MouseEvent&) {}

void SliderStereoGroup::mouseDoubleClick (const juce::MouseEvent&)
{
    leftSlider->setValue (doubleClickValue, juce::dontSendNotification);
    rightSlider->setValue (doubleClickValue, juce::dontSendNotification);
    takeSnapshots();
    sendActionMessage (messageText);
}

void SliderStereoGroup::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f || ! mouseInLinkArea)
        return;

    moveLinkedSliders (wheel.deltaY > 0.0f ? 1 : -1);
}

void SliderStereoGroup::paint (juce::Graphics&) {}

void SliderStereoGroup::resized()
{
    layOutFaders();
}

//==============================================================================
void SliderStereoGroup::sliderValueChanged (juce::Slider* slider)
{
    const auto value = slider->getValue();

    if (oneValueForBoth)
    {
        auto& other = slider == leftSlider.get() ? *rightSlider : *leftSlider;
        other.setValue (value, juce::dontSendNotification);
    }
    else if (mouseInLinkArea)
    {
        const bool isLeft = slider == leftSlider.get();
        auto& other = isLeft ? *rightSlider : *leftSlider;
        const auto base = isLeft ? leftValue : rightValue;

        // The other fader clamps at its range end, so the offset between the two shrinks there
        // and stays smaller afterwards.
        other.setValue (other.getValue() + (value - base), juce::dontSendNotification);
    }

    takeSnapshots();
    sendActionMessage (messageText);
}

void SliderStereoGroup::timerCallback()
{
    const auto mods = juce::ModifierKeys::currentModifiers;

    // While a button is held the link state stays as it was when the drag started.
    if (! (mods.isLeftButtonDown() || mods.isRightButtonDown() || mods.isMiddleButtonDown()))
    {
        updateLinkState (getLocalPoint (nullptr, juce::Desktop::getMousePosition()));
    }

    switchLookAndFeel();
}

void SliderStereoGroup::sliderDragStarted (juce::Slider*)
{
    takeSnapshots();
}

void SliderStereoGroup::setPointerSampling (bool sample)
{
    if (! sample)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (hoverSamplingMs);
}

//==============================================================================
void SliderStereoGroup::configSliders (juce::Range<double> range, VeltSliderLookAndFeel& look,
                                       juce::Colour backgroundColour, juce::Colour trackColour)
{
    for (auto* slider : { leftSlider.get(), rightSlider.get() })
    {
        slider->setColour (juce::Slider::backgroundColourId, backgroundColour);
        slider->setColour (juce::Slider::trackColourId, trackColour);
        slider->setSliderStyle (juce::Slider::LinearVertical);
        slider->setRange (range, faderInterval);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 1, 1);
        slider->setTextValueSuffix (" dB");
        slider->setStepRule (KeyboardSlider::fixedSteps (keyFineStep, keyCoarseStep));
        slider->setValue (0.0, juce::dontSendNotification);
        slider->setLookAndFeel (&look);
    }

    leftValue = 0.0;
    rightValue = 0.0;
    doubleClickValue = 0.0;
    sliderLookAndFeel = &look;
}

juce::Rectangle<int> SliderStereoGroup::getNewPos (double sx, double sy)
{
    const auto& d = leftFaderDesign;
    const auto faderHeight = juce::roundToInt ((d.getY() + d.getHeight()) * sy - d.getY() * sy);

    // A fader without height keeps its previous rectangles and pictures.
    if (faderHeight > 0)
    {
        leftFaderBounds = { juce::roundToInt (d.getX() * sx),
                            juce::roundToInt (d.getY() * sy),
                            juce::roundToInt ((d.getX() + d.getWidth()) * sx - d.getX() * sx),
                            faderHeight };
        rightFaderBounds = leftFaderBounds.withX (juce::roundToInt (rightFaderDesign.getX() * sx));

        if (sliderLookAndFeel != nullptr)
        {
            // A size without pixels keeps the pictures the faders have.
            if (auto scaled = sliderLookAndFeel->scaledThumbs (sx, sy); scaled.normal.isValid() || scaled.highlight.isValid())
                thumbs = std::move (scaled);
        }

        // The faders' travel depends on the thumb size, which can change while the group keeps
        // its size (the first layout happens before any thumb is scaled).
        layOutFaders();
    }

    const auto& group = groupDesign;
    return { juce::roundToInt (group.getX() * sx),
             juce::roundToInt (group.getY() * sy) + topOffset,
             juce::roundToInt ((group.getX() + group.getWidth()) * sx - group.getX() * sx),
             juce::roundToInt ((group.getY() + group.getHeight()) * sy - group.getY() * sy) };
}

void SliderStereoGroup::setLevels (double left, double right)
{
    // Exact comparison: any difference from the device, however small, is reported.
    if (leftSlider->getValue() != left)
        sendActionMessage (messageText + leftSlider->getName() + getName());

    if (rightSlider->getValue() != right)
        sendActionMessage (messageText + rightSlider->getName() + getName());

    leftValue = left;
    rightValue = right;
    leftSlider->setValue (left, juce::dontSendNotification);
    rightSlider->setValue (right, juce::dontSendNotification);
}

void SliderStereoGroup::removeLookAndFeel()
{
    leftSlider->setLookAndFeel (nullptr);
    rightSlider->setLookAndFeel (nullptr);
}

void SliderStereoGroup::moveLinkedSliders (int direction)
{
    auto left = leftSlider->getValue();
    auto right = rightSlider->getValue();
    juce::String suffix;

    if (direction < 0)
    {
        left += linkStep;
        right += linkStep;
        suffix = "+";
    }
    else if (direction > 0)
    {
        left -= linkStep;
        right -= linkStep;
        suffix = "-";
    }

    rightSlider->setValue (right, juce::dontSendNotification);
    leftSlider->setValue (left, juce::dontSendNotification);
    takeSnapshots();
    sendActionMessage (messageText + suffix);
}

void SliderStereoGroup::switchLookAndFeel()
{
    if (mouseInLinkArea == linkShown)
        return;

    linkShown = mouseInLinkArea;

    if (sliderLookAndFeel != nullptr)
        thumbs.current = linkShown ? thumbs.highlight : thumbs.normal;

    leftSlider->lookAndFeelChanged();
    rightSlider->lookAndFeelChanged();
}

//==============================================================================
void SliderStereoGroup::layOutFaders()
{
    leftSlider->setBounds (leftFaderBounds);
    rightSlider->setBounds (leftFaderBounds.withX (rightFaderBounds.getX()));

    // setBounds lays a fader out only when its size changes; its travel must also follow the
    // thumb radius.
    leftSlider->resized();
    rightSlider->resized();

    const auto l = leftSlider->getBounds();
    const auto r = rightSlider->getBounds();
    const auto leftCentre = l.getX() + l.getWidth() / 2;
    const auto rightCentre = r.getX() + r.getWidth() / 2;
    linkArea = { leftCentre + linkMargin, r.getY() - linkMargin, rightCentre - linkMargin - leftCentre, l.getHeight() };

    // The pixel length of half a dB, used as a value step. It is measured at the bottom of the
    // range: at 0 dB both positions would clamp to the top of a range that ends there, giving 0.
    const auto bottom = rightSlider->getMinimum();
    linkStep = (double) (rightSlider->getPositionOfValue (bottom) - rightSlider->getPositionOfValue (bottom + 0.5));
}

void SliderStereoGroup::takeSnapshots()
{
    rightValue = rightSlider->getValue();
    leftValue = leftSlider->getValue();
}

void SliderStereoGroup::updateLinkState (juce::Point<int> position)
{
    mouseInLinkArea = linkArea.contains (position);
}
