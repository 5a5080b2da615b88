#pragma once

#include <juce_core/juce_core.h>

#include <pipewire/pipewire.h>

#include <atomic>
#include <functional>

/** One connection to a PipeWire server, run by a thread of libpipewire's: the loop, the context,
    the core and the registry, whose objects are handed to a listener as the server lists them.
    What an owner binds of those objects stays the owner's, and so does letting go of it: it does
    so between stop() and this object's destruction, while the registry and the core still stand.

    The listener's calls, and the lost callback, come on the server's thread with the loop's lock
    held. roundTrip(), and whatever is done through core() and registry(), need that lock too
    (lock()/unlock()) unless on that thread; isConnected() may be asked from any thread. */
class PipeWireCoreConnection
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void globalAdded (uint32_t id, const char* type, const spa_dict* props) = 0;
        virtual void globalRemoved (uint32_t id) = 0;

        /** The server went: isConnected() is false already, and the lost callback follows. */
        virtual void serverGone() {}
    };

    /** threadName: the name of libpipewire's thread. whenLost: told once the server went. */
    PipeWireCoreConnection (const char* threadName, Listener& listener, std::function<void()> whenLost);
    ~PipeWireCoreConnection();

    /** Connects to the server with this remote name (empty for the usual one) and waits for as
        many round trips, each up to a second; true once the server answered them all. */
    bool connect (const juce::String& remote, int roundTrips);

    /** Asks the server for a round trip and waits (with the loop's lock held) until it is
        done, the server goes, or a second passes; true when done. */
    bool roundTrip();

    /** Ends the server's thread, so that no event comes any more. Once is enough. */
    void stop();

    /** Whether the server answered the connection and has not gone since. */
    bool isConnected() const     { return connected; }

    void lock();
    void unlock();

    pw_core* core() const             { return coreProxy; }
    pw_registry* registry() const     { return registryProxy; }

private:
    static void onGlobal (void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version, const spa_dict* props);
    static void onGlobalRemove (void* data, uint32_t id);
    static void onDone (void* data, uint32_t id, int sequence);
    static void onError (void* data, uint32_t id, int sequence, int result, const char* message);

    const char* const threadName;
    Listener& listener;
    const std::function<void()> onLost;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* coreProxy = nullptr;
    pw_registry* registryProxy = nullptr;
    spa_hook coreListener {};
    spa_hook registryListener {};
    int lastDone = -1;   ///< the sequence number of the latest round trip the server finished
    bool stopped = false;
    std::atomic<bool> connected { false };

    JUCE_DECLARE_NON_COPYABLE (PipeWireCoreConnection)
};
