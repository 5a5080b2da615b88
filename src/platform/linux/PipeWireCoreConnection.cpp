#include "platform/linux/PipeWireCoreConnection.h"
#include "platform/linux/PipeWireLibrary.h"

#include "platform/linux/SoundServerLink.h"

#include <atomic>
#include <thread>

namespace
{
    constexpr int64_t answerTimeoutNs = SPA_NSEC_PER_SEC;

    /** How long a context's data loop is given to be seen running on its thread. */
    constexpr auto dataLoopDeadline = std::chrono::seconds (1);

    int noteWhereRun (spa_loop*, bool async, uint32_t, const void*, size_t, void* ranOnLoopThread)
    {
        *static_cast<std::atomic<bool>*> (ranOnLoopThread) = async;
        return 0;
    }

    /** Waits until the context's data loop runs on its own thread. libpipewire starts that
        thread in pw_context_new, and a context destroyed before the thread has entered its
        loop can be stopped in the caller's place while the thread goes on to wait for events,
        and pw_context_destroy then waits for the thread without end. A call the loop answers
        from its thread shows it is in the loop, where a stop reaches it. */
    void waitUntilDataLoopRuns (pw_context* context)
    {
        auto* dataLoop = libpipewire().pw_context_get_data_loop (context);
        auto* loop = dataLoop != nullptr ? libpipewire().pw_data_loop_get_loop (dataLoop) : nullptr;

        if (loop == nullptr)
            return;

        const auto deadline = std::chrono::steady_clock::now() + dataLoopDeadline;
        std::atomic<bool> ranOnLoopThread { false };

        while (! ranOnLoopThread && std::chrono::steady_clock::now() < deadline)
        {
            pw_loop_invoke (loop, noteWhereRun, 0, nullptr, 0, true, &ranOnLoopThread);

            if (! ranOnLoopThread)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
}

PipeWireCoreConnection::PipeWireCoreConnection (const char* name, Listener& l, std::function<void()> whenLost)
    : threadName (name), listener (l), onLost (std::move (whenLost))
{
}

PipeWireCoreConnection::~PipeWireCoreConnection()
{
    stop();

    if (registryProxy != nullptr)
    {
        spa_hook_remove (&registryListener);
        libpipewire().pw_proxy_destroy (reinterpret_cast<pw_proxy*> (registryProxy));
    }

    if (coreProxy != nullptr)
    {
        spa_hook_remove (&coreListener);
        libpipewire().pw_core_disconnect (coreProxy);
    }

    if (context != nullptr)
    {
        waitUntilDataLoopRuns (context);
        libpipewire().pw_context_destroy (context);
    }

    if (loop != nullptr)
        libpipewire().pw_thread_loop_destroy (loop);
}

bool PipeWireCoreConnection::connect (const juce::String& remote, int roundTrips)
{
    // No server's socket, no server: nothing is made that would have to be taken down at once.
    if (const auto socket = SoundServerLink::pipeWireSocket (remote); socket != juce::File() && ! socket.exists())
        return false;

    loop = libpipewire().pw_thread_loop_new (threadName, nullptr);

    if (loop == nullptr)
        return false;

    context = libpipewire().pw_context_new (libpipewire().pw_thread_loop_get_loop (loop), nullptr, 0);

    if (context == nullptr || libpipewire().pw_thread_loop_start (loop) < 0)
        return false;

    libpipewire().pw_thread_loop_lock (loop);
    auto* properties = remote.isNotEmpty() ? libpipewire().pw_properties_new (PW_KEY_REMOTE_NAME, remote.toRawUTF8(), nullptr) : nullptr;
    coreProxy = libpipewire().pw_context_connect (context, properties, 0);
    bool answered = false;

    if (coreProxy != nullptr)
    {
        static const pw_core_events coreEvents = [] {
            pw_core_events e {};
            e.version = PW_VERSION_CORE_EVENTS;
            e.done = onDone;
            e.error = onError;
            return e;
        }();

        static const pw_registry_events registryEvents = [] {
            pw_registry_events e {};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = onGlobal;
            e.global_remove = onGlobalRemove;
            return e;
        }();

        // Before the core's events are listened to, so that an error coming at once stays seen.
        connected = true;
        pw_core_add_listener (coreProxy, &coreListener, &coreEvents, this);
        registryProxy = pw_core_get_registry (coreProxy, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener (registryProxy, &registryListener, &registryEvents, this);

        answered = true;

        for (int i = 0; i < roundTrips && answered; ++i)
            answered = roundTrip();
    }

    libpipewire().pw_thread_loop_unlock (loop);
    return answered;
}

bool PipeWireCoreConnection::roundTrip()
{
    const auto sequence = pw_core_sync (coreProxy, PW_ID_CORE, 0);
    timespec deadline {};
    libpipewire().pw_thread_loop_get_time (loop, &deadline, answerTimeoutNs);

    while (lastDone < sequence && isConnected())
        if (libpipewire().pw_thread_loop_timed_wait_full (loop, &deadline) != 0)
            break;

    return lastDone >= sequence && isConnected();
}

void PipeWireCoreConnection::stop()
{
    if (loop != nullptr && ! stopped)
        libpipewire().pw_thread_loop_stop (loop);

    stopped = true;
}

void PipeWireCoreConnection::lock()
{
    libpipewire().pw_thread_loop_lock (loop);
}

void PipeWireCoreConnection::unlock()
{
    libpipewire().pw_thread_loop_unlock (loop);
}

void PipeWireCoreConnection::onGlobal (void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    static_cast<PipeWireCoreConnection*> (data)->listener.globalAdded (id, type, props);
}

void PipeWireCoreConnection::onGlobalRemove (void* data, uint32_t id)
{
    static_cast<PipeWireCoreConnection*> (data)->listener.globalRemoved (id);
}

void PipeWireCoreConnection::onDone (void* data, uint32_t id, int sequence)
{
    auto& self = *static_cast<PipeWireCoreConnection*> (data);

    if (id == PW_ID_CORE)
    {
        self.lastDone = std::max (self.lastDone, sequence);
        libpipewire().pw_thread_loop_signal (self.loop, false);
    }
}

void PipeWireCoreConnection::onError (void* data, uint32_t id, int, int result, const char*)
{
    auto& self = *static_cast<PipeWireCoreConnection*> (data);

    // The connection itself broke: the server is gone, and with it everything bound through it.
    if (id != PW_ID_CORE || result != -EPIPE)
        return;

    self.connected = false;
    libpipewire().pw_thread_loop_signal (self.loop, false);
    self.listener.serverGone();

    if (self.onLost)
        self.onLost();
}
