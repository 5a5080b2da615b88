// Measures what a user feels on the message thread: a window resize (two high-quality picture
// rescales and twelve button cuts) and one read-back of the device over the simulated microphone.
// Run it on a display: xvfb-run -a build/bench/kestrola_bench
#include "device/RegisterDeviceCallBacks.h"
#include "panel/MainComponent.h"
#include "platform/sim/SimulatedKestrola.h"
#include "support/XErrors.h"

#include <benchmark/benchmark.h>

namespace
{
    struct PanelOnSimulator
    {
        PanelOnSimulator()
        {
            ::setenv ("XDG_CONFIG_HOME", settings.getFile().getFullPathName().toRawUTF8(), 1);
            panel = std::make_unique<MainComponent>();
            const auto deadline = juce::Time::getMillisecondCounter() + 8000;

            while (gInAudioObjectID.load() == 0 && juce::Time::getMillisecondCounter() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        SimulatedKestrola sim;
        ScopedPlatform installed { sim };
        juce::TemporaryFile settings;
        std::unique_ptr<MainComponent> panel;
    };

    void resizePanel (benchmark::State& state)
    {
        PanelOnSimulator fixture;
        const int widths[] { 370, 540, 219, 455 };
        int i = 0;

        for (auto _ : state)
        {
            const auto width = widths[i++ % 4];
            fixture.panel->setSize (width, juce::roundToInt (width * 580.0 / 540.0) + fixture.panel->getMenuBarHeight());
        }
    }

    void readBackDevice (benchmark::State& state)
    {
        PanelOnSimulator fixture;

        for (auto _ : state)
            fixture.panel->timerCallback (MainComponent::RefreshTimer);
    }
}

BENCHMARK (resizePanel)->Unit (benchmark::kMillisecond);
BENCHMARK (readBackDevice)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TestSupport::ignoreXErrorsAsTheApplicationDoes();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
