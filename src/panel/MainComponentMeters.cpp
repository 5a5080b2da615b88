#include "panel/MainComponent.h"

#include "device/LevelMeterStream.h"
#include "layout/MeterLayout.h"

#include <cmath>
#include <utility>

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
    windowOnScreen = onScreen;
    samplePointerWhereItCounts();
}

void MainComponent::pointerInWindowChanged (bool inside)
{
    // Leaving, the groups look once more, so that a link shown while the pointer was in its
    // strip goes off as the pointer leaves.
    if (pointerInWindow && ! inside)
        for (auto* group : { inputGroup.get(), outputGroup.get() })
            group->samplePointerNow();

    pointerInWindow = inside;
    samplePointerWhereItCounts();
}

void MainComponent::PointerWatcher::tell()
{
    juce::MessageManager::callAsync ([panel = panel]
    {
        if (panel != nullptr)
            panel->pointerInWindowChanged (panel->isShowing() && panel->getScreenBounds().contains (juce::Desktop::getMousePosition()));
    });
}

void MainComponent::samplePointerWhereItCounts()
{
    // Only a pointer over the window can rest in a group's strip: elsewhere the groups' timers
    // would wake the program for nothing.
    const bool sample = windowOnScreen && pointerInWindow;
    inputGroup->setPointerSampling (sample);
    outputGroup->setPointerSampling (sample);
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

    // Meters at rest have nothing to animate: they leave the display's pace, which then no
    // longer wakes the program at the display's rate, and wait for a signal (see restMeters).
    // The first peak that reaches the scale brings the pace back.
    const bool resting = inputMeter->isAtRest() && outputMeter->isAtRest();
    meterInterval = resting ? meterRestIntervalMs : meterIntervalMs;

    if (resting && ! isTimerRunning (MeterRestTimer) && ! waitingForSignal)
    {
        restMeters();
    }
    else if (! resting && (isTimerRunning (MeterRestTimer) || waitingForSignal))
    {
        stopTimer (MeterRestTimer);

        if (std::exchange (waitingForSignal, false))
            hw_wakeLevelMetersOnSignal (0.0f, {});

        if (meterPace == nullptr)
            followDisplayWithMeters (true);
    }
}

void MainComponent::restMeters()
{
    // Meters that can tell when a signal comes, or that they stopped measuring, are left alone
    // until they do: nothing of the panel wakes meanwhile. Others are looked at on a timer.
    const auto floor = std::pow (10.0f, MeterLayout::floorDb / 20.0f);
    const juce::Component::SafePointer<MainComponent> panel (this);

    const auto woken = [panel]
    {
        juce::MessageManager::callAsync ([panel]
        {
            if (panel != nullptr)
                panel->metersWoken();
        });
    };

    if (! hw_wakeLevelMetersOnSignal (floor, woken))
    {
        // The detach comes at the timer's first call: a display callback cannot let go of
        // itself while it runs.
        startTimer (MeterRestTimer, meterRestIntervalMs);
        return;
    }

    waitingForSignal = true;

    // Let go of outside this look, which may run inside the display's callback.
    juce::MessageManager::callAsync ([panel]
    {
        if (panel != nullptr && panel->waitingForSignal)
            panel->meterPace.reset();
    });
}

void MainComponent::metersWoken()
{
    if (! std::exchange (waitingForSignal, false) || ! metersOpen)
        return;

    // The next look at the display's pace shows the signal, or finds the meters stopped.
    followDisplayWithMeters (true);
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

        if (std::exchange (waitingForSignal, false))
            hw_wakeLevelMetersOnSignal (0.0f, {});

        return;
    }

    // The display's refresh wakes the program anyway; a timer of the meters' own would wake it
    // as often again.
    meterInterval = meterIntervalMs;
    lastMeterLook = juce::Time::getMillisecondCounter();
    meterPace = std::make_unique<juce::VBlankAttachment> (this, [this]
    {
        if (isTimerRunning (MeterRestTimer) || waitingForSignal)
            return;

        const auto now = juce::Time::getMillisecondCounter();

        if (now - lastMeterLook >= (juce::uint32) meterInterval)
        {
            lastMeterLook = now;
            showMeterPeaks();
        }
    });
}
