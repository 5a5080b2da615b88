#include "platform/linux/LogindPower.h"

#include "platform/DescriptorWatcher.h"
#include "platform/SharedLibrary.h"

#include <juce_events/juce_events.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

namespace
{
    constexpr const char* logindService = "org.freedesktop.login1";
    constexpr const char* logindPath = "/org/freedesktop/login1";
    constexpr const char* logindManager = "org.freedesktop.login1.Manager";
    constexpr uint64_t callTimeoutUsec = 2'000'000;

    /** libsystemd's bus functions. The library is opened when power events are first watched,
        so that a start that never watches them (the simulated microphone's) neither loads it
        nor the half-dozen libraries it brings. */
    struct SdBus
    {
        #define KESTROLA_SD_BUS_FUNCTIONS(X) \
            X (sd_bus_call_method) \
            X (sd_bus_call_method_async) \
            X (sd_bus_error_free) \
            X (sd_bus_flush_close_unref) \
            X (sd_bus_get_events) \
            X (sd_bus_get_fd) \
            X (sd_bus_get_timeout) \
            X (sd_bus_match_signal) \
            X (sd_bus_message_is_method_error) \
            X (sd_bus_message_read) \
            X (sd_bus_message_unref) \
            X (sd_bus_open_system) \
            X (sd_bus_process) \
            X (sd_bus_set_method_call_timeout) \
            X (sd_bus_slot_unref)

        KESTROLA_SHARED_LIBRARY_FUNCTIONS (KESTROLA_SD_BUS_FUNCTIONS)

        #undef KESTROLA_SD_BUS_FUNCTIONS

        static const SdBus* get()  { return SharedLibrary<SdBus>::open ("libsystemd.so.0"); }
    };

    /** The bus functions, once connect() has found them. */
    const SdBus& sdBus()
    {
        return *SdBus::get();
    }
}

struct LogindPower::Shared
{
    std::mutex lock;
    PowerCallback callback = nullptr;
    void* context = nullptr;
    int inhibitor = -1;              ///< the delay inhibitor's descriptor; -1 while not held
    std::set<intptr_t> pendingSleeps;
    intptr_t nextNotification = 1;
    bool alive = true;

    void releaseInhibitor()
    {
        if (inhibitor >= 0)
            ::close (inhibitor);

        inhibitor = -1;
    }

    /** Keeps the inhibitor from a reply to Inhibit, unless one is held already. */
    void takeInhibitor (sd_bus_message* reply)
    {
        int descriptor = -1;

        if (sdBus().sd_bus_message_read (reply, "h", &descriptor) < 0)
            return;

        // The reply owns its descriptor; the inhibitor lasts as long as our own copy.
        const auto copy = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 3);
        const std::scoped_lock guard (lock);

        if (inhibitor >= 0 || copy < 0)
        {
            if (copy >= 0)
                ::close (copy);

            return;
        }

        inhibitor = copy;
    }
};

namespace
{
    /** Delivers messages, in order, to the registration on the message thread. */
    void post (const std::shared_ptr<LogindPower::Shared>& shared, std::vector<std::pair<PowerMessage, intptr_t>> messages)
    {
        juce::MessageManager::callAsync ([weak = std::weak_ptr (shared), messages = std::move (messages)]
        {
            const auto strong = weak.lock();

            if (strong == nullptr)
                return;

            for (auto [message, notification] : messages)
            {
                PowerCallback callback = nullptr;
                void* context = nullptr;

                {
                    const std::scoped_lock guard (strong->lock);

                    if (! strong->alive)
                        return;

                    callback = strong->callback;
                    context = strong->context;
                }

                if (callback != nullptr)
                    callback (context, LogindPower::connection, message, notification);
            }
        });
    }

    int callInhibit (sd_bus* bus, sd_bus_message** reply)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const auto result = sdBus().sd_bus_call_method (bus, logindService, logindPath, logindManager, "Inhibit", &error, reply, "ssss",
                                                "sleep", "Kestrola", "The panel notes the sleep first", "delay");
        sdBus().sd_bus_error_free (&error);
        return result;
    }
}

/** The system bus connection and the thread that serves it; only that thread touches the bus
    once it runs. */
class LogindPower::BusThread
{
public:
    /** Connects and takes the inhibitor; nothing when there is no system bus or no logind on it. */
    static std::unique_ptr<BusThread> connect (std::shared_ptr<Shared> shared)
    {
        sd_bus* bus = nullptr;

        if (SdBus::get() == nullptr || sdBus().sd_bus_open_system (&bus) < 0)
            return nullptr;

        std::unique_ptr<BusThread> thread (new BusThread (std::move (shared), bus));
        sdBus().sd_bus_set_method_call_timeout (bus, callTimeoutUsec);
        sd_bus_message* reply = nullptr;

        // The match comes first, so that no PrepareForSleep falls between it and the inhibitor.
        if (sdBus().sd_bus_match_signal (bus, &thread->match, logindService, logindPath, logindManager, "PrepareForSleep",
                                 &BusThread::prepareForSleep, thread.get()) < 0
            || callInhibit (bus, &reply) < 0)
            return nullptr;

        thread->shared->takeInhibitor (reply);
        sdBus().sd_bus_message_unref (reply);
        if (! thread->watcher.start ([t = thread.get()] (auto& round) { return t->watch (round); },
                                     [] (auto&) { return true; }))
            return nullptr;

        return thread;
    }

    ~BusThread()
    {
        watcher.stop();

        sdBus().sd_bus_slot_unref (inhibitCall);
        sdBus().sd_bus_slot_unref (match);
        sdBus().sd_bus_flush_close_unref (bus);
    }

private:
    BusThread (std::shared_ptr<Shared> s, sd_bus* b)
        : shared (std::move (s)), bus (b)
    {
    }

    static int prepareForSleep (sd_bus_message* message, void* self, sd_bus_error*)
    {
        auto& t = *static_cast<BusThread*> (self);
        int sleeping = 0;

        if (sdBus().sd_bus_message_read (message, "b", &sleeping) < 0)
            return 0;

        if (sleeping)
        {
            intptr_t notification = 0;

            {
                const std::scoped_lock guard (t.shared->lock);
                notification = t.shared->nextNotification++;
                t.shared->pendingSleeps.insert (notification);
            }

            post (t.shared, { { PowerMessage::systemWillSleep, notification } });
            return 0;
        }

        {
            // A sleep that went ahead without our answer (logind stops waiting after a while)
            // is over; a late answer to it must not give up the inhibitor held for the next one.
            const std::scoped_lock guard (t.shared->lock);
            t.shared->pendingSleeps.clear();
        }

        t.inhibitAgain();
        post (t.shared, { { PowerMessage::systemWillPowerOn, 0 }, { PowerMessage::systemHasPoweredOn, 0 } });
        return 0;
    }

    void inhibitAgain()
    {
        sdBus().sd_bus_slot_unref (inhibitCall);
        inhibitCall = nullptr;
        sdBus().sd_bus_call_method_async (bus, &inhibitCall, logindService, logindPath, logindManager, "Inhibit",
                                  [] (sd_bus_message* reply, void* s, sd_bus_error*)
                                  {
                                      if (! sdBus().sd_bus_message_is_method_error (reply, nullptr))
                                          static_cast<Shared*> (s)->takeInhibitor (reply);

                                      return 0;
                                  },
                                  shared.get(), "ssss", "sleep", "Kestrola", "The panel notes the sleep first", "delay");
    }

    /** Handles what the bus has for us, then waits on its descriptor for as long as it asks. */
    bool watch (DescriptorWatcher::Round& round)
    {
        int processed = 0;

        while ((processed = sdBus().sd_bus_process (bus, nullptr)) > 0)
        {
        }

        // A broken connection ends the messages; the system goes on without us.
        if (processed < 0)
            return false;

        uint64_t deadline = UINT64_MAX;
        sdBus().sd_bus_get_timeout (bus, &deadline);

        if (deadline != UINT64_MAX)
        {
            timespec now {};
            ::clock_gettime (CLOCK_MONOTONIC, &now);
            const auto nowUsec = (uint64_t) now.tv_sec * 1'000'000 + (uint64_t) now.tv_nsec / 1000;
            round.waitAtMost (deadline > nowUsec ? (int) ((deadline - nowUsec + 999) / 1000) : 0);
        }

        round.watch (sdBus().sd_bus_get_fd (bus), (short) sdBus().sd_bus_get_events (bus));
        return true;
    }

    std::shared_ptr<Shared> shared;
    sd_bus* bus = nullptr;
    sd_bus_slot* match = nullptr;
    sd_bus_slot* inhibitCall = nullptr;
    DescriptorWatcher watcher;
};

LogindPower::LogindPower()
    : shared (std::make_shared<Shared>())
{
}

LogindPower::~LogindPower()
{
    bus.reset();

    const std::scoped_lock guard (shared->lock);
    shared->alive = false;
    shared->releaseInhibitor();
}

PowerConnection LogindPower::registerForSystemPower (void* context, PowerCallback callback)
{
    {
        const std::scoped_lock guard (shared->lock);
        shared->callback = callback;
        shared->context = context;
    }

    if (bus == nullptr)
        bus = BusThread::connect (shared);

    return bus != nullptr ? connection : 0;
}

IOReturn LogindPower::allowPowerChange (PowerConnection given, intptr_t notificationId)
{
    const std::scoped_lock guard (shared->lock);

    if (given != connection || shared->pendingSleeps.erase (notificationId) == 0)
        return kIOReturnError;

    shared->releaseInhibitor();
    return kIOReturnSuccess;
}
