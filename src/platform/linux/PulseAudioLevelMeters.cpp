#include "platform/linux/PulseAudioLevelMeters.h"
#include "platform/linux/AlsaCardKeys.h"

#include "platform/linux/PulseAudioLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
    /** As often as the meters are drawn: the server sends one peak per channel per period. */
    constexpr uint32_t peaksPerSecond = 30;
    constexpr pa_usec_t answerTimeout = PA_USEC_PER_SEC;

    /** The ALSA card a source or sink of the server stands for. */
    std::optional<int> alsaCardOf (const pa_proplist* props)
    {
        for (const auto* key : alsaCardKeys)
            if (const auto card = alsaCardNumber (libpulse().pa_proplist_gets (props, key)))
                return card;

        return std::nullopt;
    }
}

struct PulseAudioLevelMeters::Session
{
    /** A peak-detecting record stream on one source of the server. */
    struct Meter
    {
        const char* name = "";
        bool keepsDeviceRunning = true;
        pa_stream* stream = nullptr;
        ChannelPeaks peaks;
        PeakWake* wake = nullptr;
    };

    Session (int microphoneCard, std::function<void()> whenLost, PeakWake* peakWake) : card (microphoneCard), onLost (std::move (whenLost))
    {
        input.wake = output.wake = peakWake;

        input.name = "Kestrola input level";
        output.name = "Kestrola output level";

        // The microphone's level is worth seeing while nothing records (that is when its gain is
        // set); what plays to it shows only while something plays, so the meter lets the
        // server suspend an idle sink.
        output.keepsDeviceRunning = false;
    }

    ~Session()
    {
        // Once the loop stopped no callback runs, so everything goes without the lock.
        if (loop != nullptr)
            libpulse().pa_threaded_mainloop_stop (loop);

        drop (input);
        drop (output);

        if (context != nullptr)
        {
            libpulse().pa_context_set_state_callback (context, nullptr, nullptr);
            libpulse().pa_context_set_subscribe_callback (context, nullptr, nullptr);
            libpulse().pa_context_disconnect (context);
            libpulse().pa_context_unref (context);
        }

        if (loop != nullptr)
            libpulse().pa_threaded_mainloop_free (loop);
    }

    bool connect (const juce::String& server)
    {
        loop = libpulse().pa_threaded_mainloop_new();

        if (loop == nullptr)
            return false;

        auto* api = libpulse().pa_threaded_mainloop_get_api (loop);
        auto* props = libpulse().pa_proplist_new();
        libpulse().pa_proplist_sets (props, PA_PROP_APPLICATION_NAME, "Kestrola");
        context = libpulse().pa_context_new_with_proplist (api, "Kestrola", props);
        libpulse().pa_proplist_free (props);

        if (context == nullptr)
            return false;

        libpulse().pa_context_set_state_callback (context, onContextState, this);

        // Never spawn a server: on a desktop without one the meters simply stay hidden.
        if (libpulse().pa_context_connect (context, server.isNotEmpty() ? server.toRawUTF8() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;

        libpulse().pa_threaded_mainloop_lock (loop);

        if (libpulse().pa_threaded_mainloop_start (loop) < 0)
        {
            libpulse().pa_threaded_mainloop_unlock (loop);
            return false;
        }

        // A server that takes the connection but never answers must not hold the window up.
        timeval deadline {};
        libpulse().pa_timeval_add (libpulse().pa_gettimeofday (&deadline), answerTimeout);
        auto* timer = api->time_new (api, &deadline, onAnswerTimeout, this);

        while (! answerTimedOut && PA_CONTEXT_IS_GOOD (libpulse().pa_context_get_state (context)) && libpulse().pa_context_get_state (context) != PA_CONTEXT_READY)
            libpulse().pa_threaded_mainloop_wait (loop);

        if (timer != nullptr)
            api->time_free (timer);
        const auto ready = libpulse().pa_context_get_state (context) == PA_CONTEXT_READY;

        if (ready)
        {
            libpulse().pa_context_set_subscribe_callback (context, onDeviceEvent, this);
            forget (libpulse().pa_context_subscribe (context, (pa_subscription_mask_t) (PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK), nullptr, nullptr));
            forget (libpulse().pa_context_get_source_info_list (context, onSource, this));
            forget (libpulse().pa_context_get_sink_info_list (context, onSink, this));
        }

        libpulse().pa_threaded_mainloop_unlock (loop);
        return ready;
    }

    MeterPeaks take()
    {
        // The peaks come on the server's thread, which holds the lock while it runs.
        libpulse().pa_threaded_mainloop_lock (loop);
        const MeterPeaks peaks { std::exchange (input.peaks, {}), std::exchange (output.peaks, {}) };
        libpulse().pa_threaded_mainloop_unlock (loop);
        return peaks;
    }

    static void forget (pa_operation* operation)
    {
        if (operation != nullptr)
            libpulse().pa_operation_unref (operation);
    }

    /** Starts measuring a source of the server (a monitor, for the output). */
    void measure (Meter& meter, uint32_t source)
    {
        if (meter.stream != nullptr)
            return;

        // The server turns the source's samples into peaks at this rate, whatever rate and
        // format the device runs with.
        const pa_sample_spec spec { PA_SAMPLE_FLOAT32NE, peaksPerSecond, 2 };
        pa_channel_map stereo {};
        libpulse().pa_channel_map_init_stereo (&stereo);
        meter.stream = libpulse().pa_stream_new (context, meter.name, &spec, &stereo);

        if (meter.stream == nullptr)
            return;

        libpulse().pa_stream_set_state_callback (meter.stream, onStreamState, &meter);
        libpulse().pa_stream_set_read_callback (meter.stream, onRead, &meter);

        // One peak at a time, as it comes.
        pa_buffer_attr buffering {};
        buffering.maxlength = (uint32_t) -1;
        buffering.tlength = buffering.prebuf = buffering.minreq = (uint32_t) -1;
        buffering.fragsize = (uint32_t) libpulse().pa_frame_size (&spec);

        char device[16];
        std::snprintf (device, sizeof (device), "%u", source);
        auto flags = PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE;

        if (! meter.keepsDeviceRunning)
            flags |= PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND;

        if (libpulse().pa_stream_connect_record (meter.stream, device, &buffering, (pa_stream_flags_t) flags) < 0)
            drop (meter);
    }

    static void drop (Meter& meter)
    {
        if (meter.stream == nullptr)
            return;

        libpulse().pa_stream_set_state_callback (meter.stream, nullptr, nullptr);
        libpulse().pa_stream_set_read_callback (meter.stream, nullptr, nullptr);
        libpulse().pa_stream_disconnect (meter.stream);
        libpulse().pa_stream_unref (meter.stream);
        meter.stream = nullptr;
        meter.peaks = {};
    }

    static void onAnswerTimeout (pa_mainloop_api*, pa_time_event*, const timeval*, void* data)
    {
        auto& self = *static_cast<Session*> (data);
        self.answerTimedOut = true;
        libpulse().pa_threaded_mainloop_signal (self.loop, 0);
    }

    static void onContextState (pa_context* context, void* data)
    {
        auto& self = *static_cast<Session*> (data);
        const auto state = libpulse().pa_context_get_state (context);

        // The server went (or never took the connection): every stream went with it.
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        {
            self.broken = true;

            if (self.onLost)
                self.onLost();
        }

        libpulse().pa_threaded_mainloop_signal (self.loop, 0);
    }

    static void onStreamState (pa_stream* stream, void* data)
    {
        // The source went (the microphone was unplugged, the server let go of the card): a
        // source of the card that comes later gets a stream of its own.
        const auto state = libpulse().pa_stream_get_state (stream);

        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            drop (*static_cast<Meter*> (data));
    }

    static void onRead (pa_stream* stream, size_t, void* data)
    {
        auto& meter = *static_cast<Meter*> (data);
        const void* samples = nullptr;
        size_t size = 0;

        while (libpulse().pa_stream_peek (stream, &samples, &size) == 0 && size > 0)
        {
            // No samples with a size is a hole in the stream: nothing to measure.
            if (samples != nullptr)
            {
                const auto* peaks = static_cast<const float*> (samples);
                const auto count = size / sizeof (float);

                for (size_t i = 0; i + 1 < count; i += 2)
                {
                    meter.peaks.left = std::max (meter.peaks.left, std::abs (peaks[i]));
                    meter.peaks.right = std::max (meter.peaks.right, std::abs (peaks[i + 1]));
                    meter.peaks.measured = true;

                    if (meter.wake != nullptr)
                        meter.wake->peak (std::max (std::abs (peaks[i]), std::abs (peaks[i + 1])));
                }
            }

            libpulse().pa_stream_drop (stream);
        }
    }

    static void onSource (pa_context*, const pa_source_info* info, int end, void* data)
    {
        auto& self = *static_cast<Session*> (data);

        // Monitors are measured through their sinks, which name the card.
        if (end == 0 && info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX && alsaCardOf (info->proplist) == self.card)
            self.measure (self.input, info->index);
    }

    static void onSink (pa_context*, const pa_sink_info* info, int end, void* data)
    {
        auto& self = *static_cast<Session*> (data);

        if (end == 0 && info != nullptr && info->monitor_source != PA_INVALID_INDEX && alsaCardOf (info->proplist) == self.card)
            self.measure (self.output, info->monitor_source);
    }

    static void onDeviceEvent (pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* data)
    {
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;

        if (type != PA_SUBSCRIPTION_EVENT_NEW && type != PA_SUBSCRIPTION_EVENT_CHANGE)
            return;

        switch (event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK)
        {
            case PA_SUBSCRIPTION_EVENT_SOURCE:  forget (libpulse().pa_context_get_source_info_by_index (context, index, onSource, data)); break;
            case PA_SUBSCRIPTION_EVENT_SINK:    forget (libpulse().pa_context_get_sink_info_by_index (context, index, onSink, data)); break;
            default: break;
        }
    }

    const int card;
    const std::function<void()> onLost;
    std::atomic<bool> broken { false };
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool answerTimedOut = false;
    Meter input;
    Meter output;
};

PulseAudioLevelMeters::PulseAudioLevelMeters (std::function<int (AudioObjectID)> cardOfObject, juce::String serverAddress)
    : cardOf (std::move (cardOfObject)), server (std::move (serverAddress))
{
}

PulseAudioLevelMeters::~PulseAudioLevelMeters()
{
    closeMeters();
}

void PulseAudioLevelMeters::setLostCallback (std::function<void()> callback)
{
    onLost = std::move (callback);
}

bool PulseAudioLevelMeters::isConnected() const
{
    return session != nullptr && ! session->broken;
}

bool PulseAudioLevelMeters::openMeters (AudioObjectID input, AudioObjectID output)
{
    if (isConnected())
        return true;

    // A session whose server went measures nothing ever again.
    session.reset();

    if (PulseAudioLibrary::get() == nullptr)
        return false;

    const auto card = cardOf (input);

    if (card < 0 || cardOf (output) != card)
        return false;

    auto opened = std::make_unique<Session> (card, onLost, peakWake);

    if (! opened->connect (server))
        return false;

    session = std::move (opened);
    return true;
}

void PulseAudioLevelMeters::closeMeters()
{
    session.reset();
}

MeterPeaks PulseAudioLevelMeters::takePeaks()
{
    return session != nullptr ? session->take() : MeterPeaks {};
}
