#pragma once

#include "platform/FallbackLevelMeters.h"
#include "platform/linux/PipeWireLevelMeters.h"
#include "platform/linux/PulseAudioLevelMeters.h"

/** The level meters through whichever sound server runs when they open: PipeWire where it runs,
    PulseAudio where it runs instead; with neither (ALSA alone) opening fails and the panel hides
    the meters. Asked afresh at each opening, so a server started after the panel is used the next
    time the meters open. */
class SoundServerLevelMeters final : public LevelMeters
{
public:
    /** cardOfObject: the ALSA card index of an audio object, or -1 for an object that is no card. */
    explicit SoundServerLevelMeters (const std::function<int (AudioObjectID)>& cardOfObject)
        : pipeWire (cardOfObject), pulseAudio (cardOfObject)
    {
    }

    bool openMeters (AudioObjectID input, AudioObjectID output) override   { return chosen.openMeters (input, output); }
    void closeMeters() override                                             { chosen.closeMeters(); }
    MeterPeaks takePeaks() override                                         { return chosen.takePeaks(); }

private:
    PipeWireLevelMeters pipeWire;
    PulseAudioLevelMeters pulseAudio;
    FallbackLevelMeters chosen { { &pipeWire, &pulseAudio } };

    JUCE_DECLARE_NON_COPYABLE (SoundServerLevelMeters)
};
