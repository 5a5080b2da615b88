#include "panel/MainComponent.h"

#include "device/LevelMeterStream.h"

void MainComponent::visibilityChanged()
{
    updateMeters();
}

void MainComponent::parentHierarchyChanged()
{
    watchWindowOnScreen();
    updateMeters();
}

void MainComponent::watchWindowOnScreen()
{
    auto* peer = getPeer();
    auto* handle = peer != nullptr ? peer->getNativeHandle() : nullptr;

    if (onScreenWatcher != nullptr && onScreenWatcher->getNativeHandle() == handle)
        return;

    onScreenWatcher.reset();

    if (handle == nullptr)
        return;

    onScreenWatcher = std::make_unique<WindowOnScreenWatcher> (handle, [this] (bool onScreen)
    {
        paintFirstFrameIfOnScreen();
        updateMeters();
        samplePointerWhileOnScreen (onScreen);
    });
    samplePointerWhileOnScreen (onScreenWatcher->isOnScreen());

    // A window already on screen has its first frame painted once the message loop runs.
    juce::MessageManager::callAsync ([panel = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (panel != nullptr)
            panel->paintFirstFrameIfOnScreen();
    });
}

void MainComponent::samplePointerWhileOnScreen (bool onScreen)
{
    inputGroup->setPointerSampling (onScreen);
    outputGroup->setPointerSampling (onScreen);
}

void MainComponent::paintFirstFrameIfOnScreen()
{
    // The framework paints a window at its next frame tick, up to a frame after the display maps
    // it; the first frame is worth not waiting for.
    auto* peer = getPeer();

    if (firstFramePainted || peer == nullptr || onScreenWatcher == nullptr || ! onScreenWatcher->isOnScreen() || ! isShowing())
        return;

    repaint();
    peer->performAnyPendingRepaintsNow();
}

void MainComponent::updateMeters()
{
    // Nobody looks at a minimised, hidden or unmapped window: then nothing of the meters runs.
    const bool onScreen = onScreenWatcher == nullptr || onScreenWatcher->isOnScreen();
    const bool wanted = deviceReady && isShowing() && onScreen;

    if (wanted != metersWanted)
    {
        metersWanted = wanted;

        // Meters that cannot measure yet, or no longer can (a sound server that comes later or
        // went), are asked again until they do (showMetersWhileMeasuring); opening never waits
        // for a server.
        if (! wanted)
        {
            stopTimer (MeterOpenTimer);
            hw_closeLevelMeters();
        }
    }

    showMetersWhileMeasuring();
}

void MainComponent::showMetersWhileMeasuring()
{
    const bool measuring = metersWanted && hw_openLevelMeters();

    // Meters that measure are looked at anyway, at the display's pace or on their rest timer,
    // and each look asks whether they still do (showMeterPeaks): asking again on a timer of its
    // own is for meters that do not measure yet.
    if (metersWanted && ! measuring)
    {
        if (! isTimerRunning (MeterOpenTimer) || getTimerInterval (MeterOpenTimer) != meterOpenRetryMs)
            startTimer (MeterOpenTimer, meterOpenRetryMs);
    }
    else
    {
        stopTimer (MeterOpenTimer);
    }

    if (measuring == metersOpen)
        return;

    metersOpen = measuring;

    if (measuring)
    {
        // The peaks gathered while closed are not news.
        hw_takeLevelPeaks();
    }

    followDisplayWithMeters (measuring);

    for (auto* meter : { inputMeter.get(), outputMeter.get() })
    {
        meter->clear();
        meter->setVisible (metersOpen);
    }
}

void MainComponent::showMeterPeaks()
{
    // Meters that stopped measuring (their sound server went) are taken down outside this look,
    // which may run inside the display's callback that taking them down lets go of.
    if (! hw_openLevelMeters())
    {
        startTimer (MeterOpenTimer, 1);
        return;
    }

    const auto peaks = hw_takeLevelPeaks();
    const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;

    for (const auto& [meter, side] : { std::pair { inputMeter.get(), peaks.input }, std::pair { outputMeter.get(), peaks.output } })
    {
        if (side.measured)
            meter->addPeaks (side.left, side.right, now);
        else
            meter->addNoMeasurement (now);
    }

    // Meters at rest have nothing to animate: they look for a signal less often, on a timer of
    // their own, and leave the display's pace, which then no longer wakes the program at the
    // display's rate (the detach comes at the timer's first call: a display callback cannot let
    // go of itself while it runs). The first peak that reaches the scale brings the pace back.
    const bool resting = inputMeter->isAtRest() && outputMeter->isAtRest();
    meterInterval = resting ? meterRestIntervalMs : meterIntervalMs;

    if (resting && ! isTimerRunning (MeterRestTimer))
    {
        startTimer (MeterRestTimer, meterRestIntervalMs);
    }
    else if (! resting && isTimerRunning (MeterRestTimer))
    {
        stopTimer (MeterRestTimer);

        if (meterPace == nullptr)
            followDisplayWithMeters (true);
    }
}

void MainComponent::lookAtRestingMeters()
{
    meterPace.reset();
    showMeterPeaks();
}

void MainComponent::followDisplayWithMeters (bool follow)
{
    if (! follow)
    {
        meterPace.reset();
        stopTimer (MeterRestTimer);
        return;
    }

    // The display's refresh wakes the program anyway; a timer of the meters' own would wake it
    // as often again.
    meterInterval = meterIntervalMs;
    lastMeterLook = juce::Time::getMillisecondCounter();
    meterPace = std::make_unique<juce::VBlankAttachment> (this, [this]
    {
        if (isTimerRunning (MeterRestTimer))
            return;

        const auto now = juce::Time::getMillisecondCounter();

        if (now - lastMeterLook >= (juce::uint32) meterInterval)
        {
            lastMeterLook = now;
            showMeterPeaks();
        }
    });
}
