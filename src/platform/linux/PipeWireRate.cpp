#include "platform/linux/PipeWireRate.h"
#include "platform/TextNumbers.h"
#include "platform/linux/PipeWireCard.h"
#include "platform/linux/PipeWireCoreConnection.h"

#include <pipewire/extensions/metadata.h>
#include "platform/linux/PipeWireLibrary.h"

#include <cstring>
#include <map>
#include <mutex>

namespace
{
    // The force overrides the graph's own rate below for as long as it is set.
    constexpr const char* forceKey = "clock.force-rate";
    constexpr const char* rateKey = "clock.rate";

    std::optional<int> rateIn (const char* value)
    {
        const auto rate = value != nullptr ? TextNumbers::whole<int> (value) : std::nullopt;
        return rate && *rate > 0 ? rate : std::nullopt;
    }

}

struct PipeWireRate::Connection final : PipeWireCoreConnection::Listener
{
    pw_metadata* metadata = nullptr;
    uint32_t metadataId = SPA_ID_INVALID;
    spa_hook metadataListener {};

    // What the metadata says; read from any thread. Cleared once the server goes, after its
    // isConnected() turned false: asked first, that never shows the rates of a server gone.
    mutable std::mutex lock;
    std::optional<int> clockRate;
    std::optional<int> forcedRate;
    Callbacks& callbacks;

    Connection (Callbacks& c, std::function<void()> whenLost) : callbacks (c), server ("kestrola-pipewire", *this, std::move (whenLost)) {}
    ~Connection() override;

    /** Connects and waits (up to a second for each of two round trips) for the settings. */
    bool connect (const juce::String& remote);

    /** A device node of the server, watched for what it tells of itself: it starts or stops
        running, or is set up anew (at another rate) while it runs. Only the server's thread
        touches these, or the destructor once that thread stopped. */
    struct DeviceNode
    {
        Connection* owner = nullptr;
        pw_proxy* proxy = nullptr;
        spa_hook listener {};
        // Empty until the node's properties came, and for a node that belongs to no ALSA card.
        std::optional<int> card;
    };

    std::map<uint32_t, std::unique_ptr<DeviceNode>> deviceNodes;

    void tellChange()              { callbacks.tellChange(); }
    void tellCardChange (int card)  { callbacks.tellCardChange (card); }

    // Used by the destructor after the loop has stopped. It must come before the core is
    // disconnected.
    void forgetDeviceNodes()
    {
        for (auto& [id, node] : deviceNodes)
        {
            spa_hook_remove (&node->listener);
            libpipewire().pw_proxy_destroy (node->proxy);
        }

        deviceNodes.clear();
    }

    // Remembers the card from the properties, because later messages about the state or the
    // parameters may come without them. A change of anything else is not told, nor is a node
    // without a card.
    static void onNodeInfo (void* data, const pw_node_info* info)
    {
        auto& node = *static_cast<DeviceNode*> (data);

        if ((info->change_mask & PW_NODE_CHANGE_MASK_PROPS) != 0)
            node.card = alsaCardOf (info->props);

        // The server's first word on a node carries every field, so a node that appears is told too.
        constexpr auto relevant = PW_NODE_CHANGE_MASK_STATE | PW_NODE_CHANGE_MASK_PARAMS | PW_NODE_CHANGE_MASK_PROPS;

        if (node.card && (info->change_mask & relevant) != 0)
            node.owner->tellCardChange (*node.card);
    }

    void watchDeviceNode (uint32_t id, const char* type)
    {
        static const pw_node_events events = [] {
            pw_node_events e {};
            e.version = PW_VERSION_NODE_EVENTS;
            e.info = onNodeInfo;
            return e;
        }();

        auto* proxy = static_cast<pw_proxy*> (pw_registry_bind (server.registry(), id, type, PW_VERSION_NODE, 0));

        if (proxy == nullptr)
            return;

        auto node = std::make_unique<DeviceNode>();
        node->owner = this;
        node->proxy = proxy;
        pw_node_add_listener (reinterpret_cast<pw_node*> (proxy), &node->listener, &events, node.get());
        deviceNodes[id] = std::move (node);
    }

    // Unbinds the settings object and drops the rates, which nobody would keep current any more.
    // Afterwards onGlobal can bind a new one. Runs on the loop's thread or after it has stopped.
    void forgetMetadata()
    {
        if (metadata != nullptr)
        {
            spa_hook_remove (&metadataListener);
            libpipewire().pw_proxy_destroy (reinterpret_cast<pw_proxy*> (metadata));
            metadata = nullptr;
        }

        metadataId = SPA_ID_INVALID;
        const std::scoped_lock guard (lock);
        clockRate.reset();
        forcedRate.reset();
    }

    // Called for each key of the settings, first with the present values and then on each change.
    // Settings for the whole graph are under the core's id; other subjects are passed over.
    static int onProperty (void* data, uint32_t subject, const char* key, const char*, const char* value)
    {
        auto& self = *static_cast<Connection*> (data);

        if (subject != PW_ID_CORE)
            return 0;

        bool changed = false;

        {
            const std::scoped_lock guard (self.lock);
            // Keeps an earlier change when the second key has none. If all keys go while the clock
            // rate is 48000 and no force is set, the first update notes a change and the second,
            // empty to empty, doesn't undo it.
            const auto update = [&changed] (std::optional<int>& known, std::optional<int> now)
            {
                changed = changed || known != now;
                known = now;
            };

            // No key: every key of the subject was removed.
            if (key == nullptr || std::strcmp (key, rateKey) == 0)
                update (self.clockRate, key == nullptr ? std::nullopt : rateIn (value));

            // Not an else of the test above: with a null key both rates have to be cleared.
            if (key == nullptr || std::strcmp (key, forceKey) == 0)
                update (self.forcedRate, key == nullptr ? std::nullopt : rateIn (value));
        }

        // The same value set again is no change: the panel's read-back sets the rate it read.
        if (changed)
            self.tellChange();
        return 0;
    }

    void globalAdded (uint32_t id, const char* type, const spa_dict* props) override
    {
        // Devices' nodes ("Audio/Source", "Audio/Sink"); which card each is, its full properties say.
        if (std::strcmp (type, PW_TYPE_INTERFACE_Node) == 0)
        {
            const auto* mediaClass = props != nullptr ? spa_dict_lookup (props, PW_KEY_MEDIA_CLASS) : nullptr;

            if (mediaClass != nullptr && std::strncmp (mediaClass, "Audio/", 6) == 0)
                watchDeviceNode (id, type);

            return;
        }

        const auto* name = props != nullptr ? spa_dict_lookup (props, PW_KEY_METADATA_NAME) : nullptr;

        if (metadata != nullptr || std::strcmp (type, PW_TYPE_INTERFACE_Metadata) != 0 || name == nullptr || std::strcmp (name, "settings") != 0)
            return;

        static const pw_metadata_events events { PW_VERSION_METADATA_EVENTS, onProperty };
        metadata = static_cast<pw_metadata*> (pw_registry_bind (server.registry(), id, type, PW_VERSION_METADATA, 0));

        if (metadata == nullptr)
            return;

        metadataId = id;
        pw_metadata_add_listener (metadata, &metadataListener, &events, this);
    }

    void globalRemoved (uint32_t id) override
    {
        if (const auto node = deviceNodes.find (id); node != deviceNodes.end())
        {
            const auto card = node->second->card;
            spa_hook_remove (&node->second->listener);
            libpipewire().pw_proxy_destroy (node->second->proxy);
            deviceNodes.erase (node);

            if (card)
                tellCardChange (*card);

            return;
        }

        if (id != metadataId)
            return;

        forgetMetadata();
        tellChange();
    }

    void serverGone() override
    {
        {
            const std::scoped_lock guard (lock);
            clockRate.reset();
            forcedRate.reset();
        }

        tellChange();
    }

    /** Last, so that it is let go of first, while everything its listener uses still stands. */
    PipeWireCoreConnection server;
};

bool PipeWireRate::Connection::connect (const juce::String& remote)
{
    // The first trip lists the metadata objects (and binds the settings); the second brings
    // its keys, so that the rate is known from the start.
    return server.connect (remote, 2);
}

PipeWireRate::Connection::~Connection()
{
    server.stop();

    // What was bound through the registry goes before the registry and the core do.
    if (server.core() != nullptr)
    {
        forgetMetadata();
        forgetDeviceNodes();
    }
}

PipeWireRate::PipeWireRate (juce::String remoteName)
    : remote (std::move (remoteName)),
      link ({ SoundServerLink::pipeWireSocket (remote) },
            { [this] { return connect(); }, [this] { return stillConnected(); }, [this] { disconnect(); } })
{
    // Without the library there is no PipeWire to talk to, as where it does not run.
    if (PipeWireLibrary::get() == nullptr)
        return;

    libpipewire().pw_init (nullptr, nullptr);

    // The rate is known from the start where a server runs; from then on the link's thread
    // connects again whenever the server comes back.
    connect();
    link.want();
}

PipeWireRate::~PipeWireRate() = default;

bool PipeWireRate::connect()
{
    if (stillConnected())
        return true;

    disconnect();
    auto made = std::make_shared<Connection> (callbacks, [this] { link.lost(); });

    if (! made->connect (remote))
        return false;

    const std::scoped_lock guard (currentLock);
    current = std::move (made);
    return true;
}

bool PipeWireRate::stillConnected() const
{
    const auto c = currentConnection();
    return c != nullptr && c->server.isConnected();
}

void PipeWireRate::disconnect()
{
    std::shared_ptr<Connection> gone;

    {
        const std::scoped_lock guard (currentLock);
        gone = std::move (current);
    }
}

std::shared_ptr<PipeWireRate::Connection> PipeWireRate::currentConnection() const
{
    const std::scoped_lock guard (currentLock);
    return current;
}

void PipeWireRate::Callbacks::tellChange()
{
    const std::scoped_lock guard (lock);

    if (changed)
        changed();
}

void PipeWireRate::Callbacks::tellCardChange (int card)
{
    const std::scoped_lock guard (lock);

    if (cardChanged)
        cardChanged (card);
}

void PipeWireRate::setChangeCallback (std::function<void()> callback)
{
    const std::scoped_lock guard (callbacks.lock);
    callbacks.changed = std::move (callback);
}

void PipeWireRate::setCardChangeCallback (std::function<void (int)> callback)
{
    const std::scoped_lock guard (callbacks.lock);
    callbacks.cardChanged = std::move (callback);
}

std::optional<double> PipeWireRate::getOpeningRate() const
{
    const auto connection = currentConnection();

    if (connection == nullptr)
        return std::nullopt;

    const std::scoped_lock guard (connection->lock);

    if (! connection->server.isConnected())
        return std::nullopt;

    if (const auto rate = connection->forcedRate ? connection->forcedRate : connection->clockRate)
        return (double) *rate;

    return std::nullopt;
}

bool PipeWireRate::forceRate (double hz)
{
    const auto connection = currentConnection();
    const auto rounded = juce::roundToInt (hz);

    if (connection == nullptr || rounded <= 0)
        return false;

    auto& c = *connection;

    c.server.lock();
    bool taken = false;

    if (c.metadata != nullptr && c.server.isConnected())
    {
        std::optional<int> graphRate, forced;

        {
            const std::scoped_lock guard (c.lock);
            graphRate = c.clockRate;
            forced = c.forcedRate;
        }

        // The graph runs at its own rate when nothing forces one: a force would only pin it.
        const auto wanted = graphRate == rounded ? std::nullopt : std::optional (rounded);

        if (forced == wanted)
        {
            taken = true;
        }
        else
        {
            if (wanted)
                pw_metadata_set_property (c.metadata, PW_ID_CORE, forceKey, "Spa:Int", juce::String (*wanted).toRawUTF8());
            else
                pw_metadata_set_property (c.metadata, PW_ID_CORE, forceKey, nullptr, nullptr);

            taken = c.server.roundTrip();
        }
    }

    c.server.unlock();
    return taken;
}
