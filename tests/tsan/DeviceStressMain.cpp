// Many property notifications from the simulator's thread and commands from the socket's thread
// while the message thread plugs and unplugs the microphone, sends monitoring levels and sets the
// rate. Run under ThreadSanitizer: any data race fails the test, as does a missing event or a hang.

#include "device/AudioProperties.h"
#include "device/RegisterDeviceCallBacks.h"
#include "device/SampleRate.h"
#include "device/UsbControlChannel.h"
#include "platform/sim/SimControlSocket.h"
#include "platform/sim/SimulatedKestrola.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
    using Side = SimulatedKestrola::Side;

    constexpr int plugCycles = 25;
    // This limit applies to each pumpUntil call separately, not to the whole run, so a missing
    // event ends the test with a message after ten seconds.
    constexpr int waitMs = 10000;

    /** Stands in for the panel: takes the message-manager lock like it does and reads back. */
    struct Sink
    {
        // The owner pointer is the Sink that stress() registers. Each event it accepts bumps one
        // counter, and pumpUntil's conditions watch those counters to learn how far the device has
        // got.
        static void callback (void* owner, void*, VELT_CallbackEvent event)
        {
            // Taken before anything in the sink is touched. On a thread other than the message
            // thread this waits until the message loop grants the lock, which is why stress()
            // waits for events by running the loop instead of sleeping.
            const juce::MessageManagerLock lock;

            // Checked once the lock is held, because the owner can change while this call waits
            // for it. The cast below relies on this comparison.
            if (mydeviceStruct.owner.load() != owner)
                return;

            auto& sink = *static_cast<Sink*> (owner);

            if (event == DeviceReady)
                ++sink.ready;
            else if (event == DeviceRemoved)
                ++sink.removed;
            else if (event == DevicePropertyChanged)
                ++sink.changed;

            // Reading a property from inside the callback makes reads overlap with the volume
            // changes that the other threads keep making.
            sink.lastVolume = getFloat32Property (gInAudioObjectID, { kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeInput, 1 });
        }

        // Atomic because the waiting conditions in stress() read them without taking the lock
        // themselves.
        std::atomic<int> ready { 0 }, removed { 0 }, changed { 0 };
        // A plain float is enough here, as it is written with the message-manager lock held.
        float lastVolume = 0.0f;
    };

    // Tests the condition before the clock, so a condition that already holds returns true without
    // dispatching anything. Otherwise the loop runs in slices of 2 ms, which lets posted messages
    // through between two tests.
    bool pumpUntil (const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        return true;
    }

    // Makes one connection per command and discards the reply. A failed connection is passed over,
    // since the load matters here and not the answer.
    void sendCommand (const juce::File& path, const char* line)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds. The structure was zeroed above, so
        // the path stays terminated even when it is cut.
        std::strncpy (address.sun_path, path.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
        {
            ::send (fd, line, std::strlen (line), MSG_NOSIGNAL);
            char reply[256];
            // Reads until the other end closes or an error occurs, so one command has run its
            // course before the same thread sends the next.
            while (::recv (fd, reply, sizeof (reply), 0) > 0) {}
        }

        ::close (fd);
    }

    int stress()
    {
        // Locals are destroyed in reverse order: the command socket and the platform go before the
        // simulator they were given, and the sink goes last, after everything that could still
        // report to it.
        Sink sink;
        SimulatedKestrola sim;
        ScopedPlatform platform (sim);
        juce::TemporaryFile socketFile;
        SimControlSocket commands (sim, socketFile.getFile());

        // Registered before the channel opens, so that the first DeviceReady already has a
        // receiver.
        registerDeviceCallBacks (&sink, Sink::callback);
        hw_openUsbChannel();

        // The comma expression prints the message and then yields 1, which main() returns as the
        // exit status.
        if (! pumpUntil ([&] { return sink.ready == 1; }))
            return std::fprintf (stderr, "the device never became ready\n"), 1;

        std::atomic<bool> stop { false };

        std::thread changesElsewhere ([&]
        {
            for (int i = 0; ! stop; ++i)
            {
                // Alternates between channels 1 and 2 with levels from 0 to 34, while the next
                // line cycles through channels 0 to 2 with levels from 0 down to -40.
                sim.setVolume (Side::input, 1 + (uint32_t) (i % 2), (float) (i % 35));
                sim.setVolume (Side::output, (uint32_t) (i % 3), (float) -(i % 41));
                sim.setMute (Side::output, i % 2 == 0);
                sim.setPlayThru (i % 3 == 0);

                // The rate changes on every 50th pass: 44100 at passes 0, 100 and 200, and 48000
                // at 50, 150 and 250.
                if (i % 50 == 0)
                    sim.setNominalRate (Side::input, i % 100 == 0 ? 44100.0 : 48000.0);
            }
        });

        std::thread socketClient ([&]
        {
            for (int i = 0; ! stop; ++i)
                sendCommand (socketFile.getFile(), i % 2 == 0 ? "set in-mute 1\n" : "get\n");
        });

        for (int cycle = 0; cycle < plugCycles; ++cycle)
        {
            // These three calls come right before the unplug, so their effects can still be under
            // way when the device disappears.
            sendMonitoringVolume (1, (unsigned short) cycle);
            hw_setSampleRate (cycle % 2 == 0 ? 44100.0 : 48000.0);
            setFloat32Property (gOutAudioObjectID, { kAudioDevicePropertyVolumeDecibels, kAudioObjectPropertyScopeOutput, 2 }, -3.0f);

            sim.unplug();

            // Waits for the event and for the global device pointer, as either could change first.
            // The count is exact: cycle 0 expects one removal.
            if (! pumpUntil ([&] { return sink.removed == cycle + 1 && gUSBdevice == nullptr; }))
                return std::fprintf (stderr, "no removal in cycle %d\n", cycle), 1;

            sim.plug();

            // One ahead of the removals, because the device was already ready once before the
            // loop: cycle 0 expects the count to reach 2.
            if (! pumpUntil ([&] { return sink.ready == cycle + 2 && gUSBdevice != nullptr; }))
                return std::fprintf (stderr, "not ready again in cycle %d\n", cycle), 1;
        }

        // Both threads use the simulator and the socket file by reference, so they have to end
        // before the teardown and before these locals go.
        stop = true;
        changesElsewhere.join();
        socketClient.join();

        // The owner is cleared before the channel closes, while the sink still exists.
        clearDeviceCallbackOwner();
        hw_closeUsbChannel();

        if (sink.changed == 0)
            return std::fprintf (stderr, "no property change reached the sink\n"), 1;

        std::printf ("%d plug cycles, %d property events\n", plugCycles, sink.changed.load());
        return 0;
    }
}

int main()
{
    // The first call creates the message manager and makes this thread the message thread, so it
    // has to come before stress() runs the loop.
    juce::MessageManager::getInstance();
    const auto result = stress();
    // By now the locals of stress() are gone. Objects registered for shutdown are deleted while
    // the message manager still exists, because their destructors may need it.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return result;
}
