#include "platform/linux/PipeWireLevelMeters.h"
#include "platform/linux/PipeWireCard.h"
#include "platform/linux/PipeWireCoreConnection.h"

#include "platform/linux/PipeWireLibrary.h"
#include <spa/param/audio/format-utils.h>

#include <atomic>
#include <cstring>
#include <map>

namespace
{
    /** The peaks of both channels since they were last taken, in one word, so that a take sees
        a block's two peaks and whether any block came at once, never a block half raised. A
        negative peak is nothing measured. */
    class HeldPeaks
    {
    public:
        /** Raises the peaks to a block's, from the stream's thread. */
        void raise (float left, float right)
        {
            // Relaxed order is enough here, since the word carries both peaks itself and no other
            // memory is published through it.
            auto known = word.load (std::memory_order_relaxed);

            // A failed exchange loads the current word into known, so the next turn compares with
            // what is there now. If take() emptied the word in between, the block is raised from
            // -1 and lands in the next take instead of being lost.
            for (;;)
            {
                const auto [knownLeft, knownRight] = unpack (known);
                const auto raised = pack (std::max (knownLeft, left), std::max (knownRight, right));

                if (raised == known || word.compare_exchange_weak (known, raised, std::memory_order_relaxed))
                    return;
            }
        }

        // Empties the word and turns it into a result. With no block since the last take the word
        // is (-1, -1), which gives peaks of 0 and false; a silent block has raised it to (0, 0),
        // which gives the same peaks but true.
        ChannelPeaks take()
        {
            const auto [left, right] = unpack (word.exchange (nothing, std::memory_order_relaxed));
            return { std::max (left, 0.0f), std::max (right, 0.0f), left >= 0.0f };
        }

    private:
        // Copies the bits of the floats, without converting their values: left goes to the upper
        // 32 bits, right to the lower. unpack must keep the same order.
        static uint64_t pack (float left, float right)
        {
            uint32_t l, r;
            std::memcpy (&l, &left, sizeof (l));
            std::memcpy (&r, &right, sizeof (r));
            return (uint64_t) l << 32 | r;
        }

        static std::pair<float, float> unpack (uint64_t packed)
        {
            const auto l = (uint32_t) (packed >> 32), r = (uint32_t) packed;
            float left, right;
            std::memcpy (&left, &l, sizeof (left));
            std::memcpy (&right, &r, sizeof (right));
            return { left, right };
        }

        // Below any magnitude, so that the first block after a take replaces it even when that
        // block is silent.
        static inline const uint64_t nothing = pack (-1.0f, -1.0f);
        std::atomic<uint64_t> word { nothing };
    };

    /** One capture stream that keeps the peak of each channel since it was last taken. */
    struct PeakStream
    {
        PeakStream (pw_core* core, const char* name, const char* target, bool monitorOfSink, PeakWake* peakWake)
            : wake (peakWake)
        {
            static const pw_stream_events events = [] {
                pw_stream_events e {};
                e.version = PW_VERSION_STREAM_EVENTS;
                e.param_changed = onParamChanged;
                e.process = onProcess;
                return e;
            }();

            // A meter asks nothing of the graph but to be woken seldom: no rate of its own (it
            // takes the samples at whatever rate the graph runs with), and a long latency, which
            // never shortens anyone else's. The server rounds a block down to a power of two:
            // a thirtieth of a second is 1024 samples, a block every 21 ms and twice the wake-ups
            // of the server, the ALSA source and this stream that a 30 Hz display needs; a
            // twentieth is 2048 at 44.1 and 48 kHz, one every 43 to 46 ms, between which the
            // meters fall smoothly (they keep to the last block until the next is due).
            auto* props = libpipewire().pw_properties_new (PW_KEY_MEDIA_TYPE, "Audio",
                                             PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_NODE_NAME, name,
                                             PW_KEY_APP_NAME, "Kestrola",
                                             PW_KEY_TARGET_OBJECT, target,
                                             PW_KEY_NODE_LATENCY, "1/20",
                                             PW_KEY_NODE_DONT_RECONNECT, "true",
                                             "stream.dont-remix", "true",
                                             nullptr);

            if (monitorOfSink)
                libpipewire().pw_properties_set (props, PW_KEY_STREAM_CAPTURE_SINK, "true");

            stream = libpipewire().pw_stream_new (core, name, props);

            if (stream == nullptr)
                return;

            libpipewire().pw_stream_add_listener (stream, &listener, &events, this);

            uint8_t buffer[512];
            spa_pod_builder builder = SPA_POD_BUILDER_INIT (buffer, sizeof (buffer));
            spa_audio_info_raw info {};
            info.format = SPA_AUDIO_FORMAT_F32;
            info.channels = 2;
            info.position[0] = SPA_AUDIO_CHANNEL_FL;
            info.position[1] = SPA_AUDIO_CHANNEL_FR;
            const spa_pod* params[] { spa_format_audio_raw_build (&builder, SPA_PARAM_EnumFormat, &info) };

            libpipewire().pw_stream_connect (stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                               static_cast<pw_stream_flags> (PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS),
                               params, 1);
        }

        ~PeakStream()
        {
            if (stream != nullptr)
            {
                // The hook is part of this object, so it is unlinked before the stream goes and no
                // event of the destruction comes back here.
                spa_hook_remove (&listener);
                libpipewire().pw_stream_destroy (stream);
            }
        }

        ChannelPeaks take()
        {
            return peaks.take();
        }

        // Learns the negotiated channel count, which onProcess needs to tell the interleaved
        // samples apart. A null param means the format was cleared; the last count is then kept.
        static void onParamChanged (void* data, uint32_t id, const spa_pod* param)
        {
            auto& self = *static_cast<PeakStream*> (data);

            if (param == nullptr || id != SPA_PARAM_Format)
                return;

            spa_audio_info_raw info {};

            // A format that can't be parsed, or one with no channels, leaves the previous count in
            // place.
            if (spa_format_audio_raw_parse (param, &info) >= 0 && info.channels > 0)
                self.channels.store (info.channels);
        }

        static void onProcess (void* data)
        {
            auto& self = *static_cast<PeakStream*> (data);
            auto* buffer = libpipewire().pw_stream_dequeue_buffer (self.stream);

            if (buffer == nullptr)
                return;

            const auto& d = buffer->buffer->datas[0];

            if (d.data != nullptr && d.chunk != nullptr)
            {
                const auto channels = juce::jmax (1u, self.channels.load());
                const auto offset = juce::jmin (d.chunk->offset, d.maxsize);
                const auto size = juce::jmin (d.chunk->size, d.maxsize - offset);
                const auto* samples = reinterpret_cast<const float*> (static_cast<const uint8_t*> (d.data) + offset);
                const auto count = size / sizeof (float);
                float peak[2] {};

                for (uint32_t i = 0; i < count; ++i)
                {
                    // A mono stream shows on both channels.
                    const auto channel = channels == 1 ? 0u : i % channels;
                    const auto magnitude = std::abs (samples[i]);

                    if (channel < 2 && magnitude > peak[channel])
                        peak[channel] = magnitude;
                }

                self.peaks.raise (peak[0], channels == 1 ? peak[0] : peak[1]);

                if (self.wake != nullptr)
                    self.wake->peak (std::max (peak[0], peak[1]));
            }

            libpipewire().pw_stream_queue_buffer (self.stream, buffer);
        }

        pw_stream* stream = nullptr;
        spa_hook listener {};
        std::atomic<uint32_t> channels { 2 };
        HeldPeaks peaks;
        PeakWake* const wake;
    };
}

struct PipeWireLevelMeters::Session final : PipeWireCoreConnection::Listener
{
    /** A node of the server for an audio device, bound to learn which card it is. */
    struct Node
    {
        Session* owner = nullptr;
        uint32_t id = 0;
        pw_proxy* proxy = nullptr;
        // The server's events reach the node through this hook, so a Node must not move in memory;
        // the map therefore holds it by pointer.
        spa_hook listener {};
        bool sink = false;
        // Empty until the node's properties have named the session's card, and for nodes of other
        // cards it stays empty.
        std::unique_ptr<PeakStream> meter;
    };

    Session (int microphoneCard, std::function<void()> whenLost, PeakWake* peakWake)
        : card (microphoneCard), wake (peakWake), server ("kestrola-meters", *this, std::move (whenLost)) {}

    ~Session() override
    {
        server.stop();

        // The streams and nodes go before the registry and the core they came through.
        for (auto& [id, node] : nodes)
        {
            node->meter.reset();
            spa_hook_remove (&node->listener);
            libpipewire().pw_proxy_destroy (node->proxy);
        }

        nodes.clear();
    }

    bool connect (const juce::String& remote)
    {
        return server.connect (remote, 1);
    }

    MeterPeaks take()
    {
        // The streams come and go on the server's thread.
        server.lock();
        MeterPeaks peaks;

        for (auto& [id, node] : nodes)
            if (node->meter != nullptr)
                (node->sink ? peaks.output : peaks.input) = node->meter->take();

        server.unlock();
        return peaks;
    }

    static void onNodeInfo (void* data, const pw_node_info* info)
    {
        auto& node = *static_cast<Node*> (data);

        if (node.meter != nullptr || (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) == 0 || alsaCardOf (info->props) != node.owner->card)
            return;

        const auto* serial = spa_dict_lookup (info->props, PW_KEY_OBJECT_SERIAL);
        const auto target = serial != nullptr ? juce::String (serial) : juce::String (node.id);
        const auto* name = node.sink ? "kestrola-meter-output" : "kestrola-meter-input";
        node.meter = std::make_unique<PeakStream> (node.owner->server.core(), name, target.toRawUTF8(), node.sink, node.owner->wake);
    }

    void globalAdded (uint32_t id, const char* type, const spa_dict* props) override
    {
        if (std::strcmp (type, PW_TYPE_INTERFACE_Node) != 0 || props == nullptr)
            return;

        const auto* mediaClass = spa_dict_lookup (props, PW_KEY_MEDIA_CLASS);

        if (mediaClass == nullptr || (std::strcmp (mediaClass, "Audio/Source") != 0 && std::strcmp (mediaClass, "Audio/Sink") != 0))
            return;

        static const pw_node_events events = [] {
            pw_node_events e {};
            e.version = PW_VERSION_NODE_EVENTS;
            e.info = onNodeInfo;
            return e;
        }();

        auto* proxy = static_cast<pw_proxy*> (pw_registry_bind (server.registry(), id, type, PW_VERSION_NODE, 0));

        if (proxy == nullptr)
            return;

        auto node = std::make_unique<Node>();
        node->owner = this;
        node->id = id;
        node->proxy = proxy;
        node->sink = std::strcmp (mediaClass, "Audio/Sink") == 0;
        pw_node_add_listener (reinterpret_cast<pw_node*> (proxy), &node->listener, &events, node.get());
        nodes[id] = std::move (node);
    }

    void globalRemoved (uint32_t id) override
    {
        if (const auto node = nodes.find (id); node != nodes.end())
        {
            node->second->meter.reset();
            spa_hook_remove (&node->second->listener);
            libpipewire().pw_proxy_destroy (node->second->proxy);
            nodes.erase (node);
        }
    }

    const int card;
    PeakWake* const wake;
    std::map<uint32_t, std::unique_ptr<Node>> nodes;
    /** Last, so that it is let go of first, while everything its listener uses still stands. */
    PipeWireCoreConnection server;
};

PipeWireLevelMeters::PipeWireLevelMeters (std::function<int (AudioObjectID)> cardOfObject, juce::String remoteName)
    : cardOf (std::move (cardOfObject)), remote (std::move (remoteName))
{
}

PipeWireLevelMeters::~PipeWireLevelMeters()
{
    closeMeters();
}

void PipeWireLevelMeters::setLostCallback (std::function<void()> callback)
{
    onLost = std::move (callback);
}

bool PipeWireLevelMeters::isConnected() const
{
    return session != nullptr && session->server.isConnected();
}

bool PipeWireLevelMeters::openMeters (AudioObjectID input, AudioObjectID output)
{
    if (isConnected())
        return true;

    // A session whose server went measures nothing ever again.
    session.reset();

    if (PipeWireLibrary::get() == nullptr)
        return false;

    libpipewire().pw_init (nullptr, nullptr);

    const auto card = cardOf (input);

    if (card < 0 || cardOf (output) != card)
        return false;

    auto opened = std::make_unique<Session> (card, onLost, peakWake);

    if (! opened->connect (remote))
        return false;

    session = std::move (opened);
    return true;
}

// Waits until the loop's thread has ended; does nothing when already closed.
void PipeWireLevelMeters::closeMeters()
{
    session.reset();
}

MeterPeaks PipeWireLevelMeters::takePeaks()
{
    return session != nullptr ? session->take() : MeterPeaks {};
}
