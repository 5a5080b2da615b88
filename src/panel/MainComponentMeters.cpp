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

    if (handle != nullptr)
        onScreenWatcher = std::make_unique<WindowOnScreenWatcher> (handle, [this] (bool) { updateMeters(); });
}

void MainComponent::updateMeters()
{
    // Nobody looks at a minimised, hidden or unmapped window: then nothing of the meters runs.
    const bool onScreen = onScreenWatcher == nullptr || onScreenWatcher->isOnScreen();
    const bool wanted = deviceReady && isShowing() && onScreen;

    if (wanted == metersOpen)
        return;

    if (wanted)
    {
        metersOpen = hw_openLevelMeters();

        if (! metersOpen)
            return;

        // The peaks gathered while closed are not news.
        hw_takeLevelPeaks();
        startTimer (MeterTimer, meterIntervalMs);
    }
    else
    {
        stopTimer (MeterTimer);
        hw_closeLevelMeters();
        metersOpen = false;
    }

    for (auto* meter : { inputMeter.get(), outputMeter.get() })
    {
        meter->clear();
        meter->setVisible (metersOpen);
    }
}

void MainComponent::showMeterPeaks()
{
    const auto peaks = hw_takeLevelPeaks();
    const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;

    inputMeter->addPeaks (peaks.input.left, peaks.input.right, now);
    outputMeter->addPeaks (peaks.output.left, peaks.output.right, now);

    // Meters at rest have nothing to animate: they look for a signal less often, and the first
    // peak that reaches the scale brings back the display's pace.
    const auto interval = inputMeter->isAtRest() && outputMeter->isAtRest() ? meterRestIntervalMs : meterIntervalMs;

    if (getTimerInterval (MeterTimer) != interval)
        startTimer (MeterTimer, interval);
}
