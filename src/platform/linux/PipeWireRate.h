#pragma once

#include "platform/linux/SoundServerLink.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/** The rate the PipeWire sound server runs its devices at, known from its "settings" metadata
    through libpipewire. A device is opened at the forced rate (clock.force-rate) when one is set,
    else at the graph's own rate (clock.rate).

    A thread of libpipewire's runs the connection and listens to the metadata, so the rate is
    known at any time without asking the server: reads never wait. Each change of either key
    is told to the change callback on that thread; so is each change of the server's own nodes
    for the ALSA cards (see setCardChangeCallback), which opening a stream elsewhere makes, and
    which the kernel itself does not tell. Without a
    server (or once it goes) there is no rate, and the rate cannot be set; a server that comes
    (again) is connected to on a thread of its own (see SoundServerLink), and its rate told as a
    change. Thread-safe. */
class PipeWireRate
{
public:
    /** remote: the server's socket name, empty for the usual one (PIPEWIRE_REMOTE, else
        "pipewire-0" in XDG_RUNTIME_DIR). Waits up to two seconds for a running server's settings. */
    explicit PipeWireRate (juce::String remote = {});
    ~PipeWireRate();

    /** Called after the rate a device would be opened with may have changed. Once replaced,
        the earlier callback is not called any more. Keep it short: it holds the server's thread. */
    void setChangeCallback (std::function<void()> callback);

    /** Called with an ALSA card's index after the server's node for that card appeared, went,
        started or stopped running, or was set up anew (as for another rate). The rate it runs
        at is the kernel's to tell; this only says when to look again. Same rules as above. */
    void setCardChangeCallback (std::function<void (int card)> callback);

    /** The rate a device would be opened with now; nothing when no PipeWire server answers. */
    std::optional<double> getOpeningRate() const;

    /** Has the graph run at this rate: forced while it differs from the graph's own rate, and
        the force of ours removed when it asks for that very rate. Waits until the server took
        it, at most a second; false when no server did. */
    bool forceRate (double hz);

    struct Connection;

    /** The callbacks, which outlive every connection. */
    struct Callbacks
    {
        // Held while a callback runs, so that once it is replaced no call of the old one is left.
        std::mutex lock;
        std::function<void()> changed;
        std::function<void (int)> cardChanged;

        void tellChange();
        void tellCardChange (int card);
    };

private:
    bool connect();
    bool stillConnected() const;
    void disconnect();
    std::shared_ptr<Connection> currentConnection() const;

    const juce::String remote;
    Callbacks callbacks;
    mutable std::mutex currentLock;
    std::shared_ptr<Connection> current;
    /** Last, so that its thread ends before anything it uses goes. */
    SoundServerLink link;

    JUCE_DECLARE_NON_COPYABLE (PipeWireRate)
};
