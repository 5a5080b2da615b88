#pragma once

#include "platform/LevelMeters.h"
#include "platform/PeakWake.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The level meters through a PulseAudio sound server, for the ALSA card of the microphone: a
    record stream on the card's source (what the microphone captures) and one on the monitor of
    its sink (what the computer plays to it), both asking the server for peak detection, so that
    the server hands each about 30 peaks a second instead of the samples, as the desktop's volume
    control does. They are ordinary clients of the server: the device stays the server's, shared
    with every other program, and its rate and settings stay as the server has them.

    While open, a thread of libpulse's runs the connection; closed, nothing runs. A source or sink
    of the card that appears later (or comes back) is measured as it comes. Without a server
    opening fails: the meters never start one. Opening waits for the server's answer (up to a
    second): SoundServerLevelMeters opens on a thread of its own. A server that goes leaves the
    meters measuring nothing and no longer connected; opening again connects anew.
*/
class PulseAudioLevelMeters final : public LevelMeters
{
public:
    /** cardOfObject: the ALSA card index of an audio object, or -1 for an object that is no card.
        server: the server's address, empty for the one the desktop uses. */
    explicit PulseAudioLevelMeters (std::function<int (AudioObjectID)> cardOfObject, juce::String server = {});
    ~PulseAudioLevelMeters() override;

    bool openMeters (AudioObjectID input, AudioObjectID output) override;
    void closeMeters() override;
    MeterPeaks takePeaks() override;

    /** Whether the meters are open and their server still there. */
    bool isConnected() const;

    /** Called, on the server's thread, when the server of open meters goes. Set while closed. */
    void setLostCallback (std::function<void()> callback);

    /** Told every peak's highest channel, on the server's thread. Set while closed; it must
        outlive these meters. */
    void setPeakWake (PeakWake* wake)   { peakWake = wake; }

    struct Session;

private:
    std::function<int (AudioObjectID)> cardOf;
    juce::String server;
    std::function<void()> onLost;
    PeakWake* peakWake = nullptr;
    std::unique_ptr<Session> session;

    JUCE_DECLARE_NON_COPYABLE (PulseAudioLevelMeters)
};
