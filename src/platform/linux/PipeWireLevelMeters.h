#pragma once

#include "platform/LevelMeters.h"
#include "platform/PeakWake.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The level meters through the PipeWire sound server, for the ALSA card of the microphone: a
    capture stream on the card's source node (what the microphone captures) and one on the monitor
    of its sink node (what the computer plays to it), each taking the peak of every sample it is
    handed. They are ordinary clients of the server, as a recorder or the desktop's volume control
    is: the device stays the server's, shared with every other program, and its rate and settings
    stay as the server has them (the streams take whatever rate the graph runs at).

    While open, a thread of libpipewire's runs the connection; closed, nothing runs. Nodes of the
    card that appear later (the server sets the card up after the panel found it) are measured as
    they come. Without a server there is nothing to measure and opening fails. Opening waits for
    the server's answer (up to a second): SoundServerLevelMeters opens on a thread of its own.
    A server that goes leaves the meters measuring nothing and no longer connected; opening
    again connects anew.
*/
class PipeWireLevelMeters final : public LevelMeters
{
public:
    /** cardOfObject: the ALSA card index of an audio object, or -1 for an object that is no card.
        remote: the server's socket name, empty for the usual one. */
    explicit PipeWireLevelMeters (std::function<int (AudioObjectID)> cardOfObject, juce::String remote = {});
    ~PipeWireLevelMeters() override;

    bool openMeters (AudioObjectID input, AudioObjectID output) override;
    void closeMeters() override;
    MeterPeaks takePeaks() override;

    /** Whether the meters are open and their server still there. */
    bool isConnected() const;

    /** Called, on the server's thread, when the server of open meters goes. Set while closed. */
    void setLostCallback (std::function<void()> callback);

    /** Told every block's highest peak, on the server's thread. Set while closed; it must
        outlive these meters. */
    void setPeakWake (PeakWake* wake)   { peakWake = wake; }

    struct Session;

private:
    std::function<int (AudioObjectID)> cardOf;
    juce::String remote;
    std::function<void()> onLost;
    PeakWake* peakWake = nullptr;
    std::unique_ptr<Session> session;

    JUCE_DECLARE_NON_COPYABLE (PipeWireLevelMeters)
};
