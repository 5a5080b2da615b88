/*
 * Turns the raw bytes of a USB device's descriptors into a graph of audio terminals and units,
 * then finds signal paths through it. The parser steps from descriptor to descriptor by their
 * length bytes, notes whether it is inside an audio control interface, and hands the
 * class-specific ones there to a reader that checks each length before touching fields. Each
 * entity names the entities feeding it, so paths are searched backwards, from the signal's
 * destination to its origin. Input that breaks off keeps the entities read up to that point.
 */
#include "platform/linux/UsbAudioTopology.h"

#include <algorithm>
#include <set>

namespace
{
    constexpr uint8_t deviceDescriptor = 0x01;
    constexpr uint8_t interfaceDescriptor = 0x04;
    constexpr uint8_t classSpecificInterface = 0x24;
    constexpr uint8_t audioClass = 0x01;
    constexpr uint8_t audioControlSubclass = 0x01;

    // The values run on from header = 1 to extensionUnit = 8 as the descriptors encode them, so a
    // name inserted or moved would shift all those after it.
    enum Subtype : uint8_t
    {
        header = 1, inputTerminal, outputTerminal, mixerUnit, selectorUnit, featureUnit, processingUnit, extensionUnit
    };

    uint16_t word (const uint8_t* d)   { return (uint16_t) (d[0] | (d[1] << 8)); }

    /** The sources listed from offset `at`: a count, then that many ids; false when they overrun. */
    bool readSources (const uint8_t* d, size_t length, size_t at, UsbAudioEntity& entity)
    {
        // The count byte itself must lie inside the descriptor before it is read. With the count
        // at offset 4 and two sources, the ids sit at 5 and 6, so length must be at least 7.
        if (at >= length || at + 1 + d[at] > length)
            return false;

        entity.sources.assign (d + at + 1, d + at + 1 + d[at]);
        return true;
    }

    /** The entity a class-specific descriptor describes; nothing for the header, an unknown
        subtype or a descriptor too short for its own fields. */
    std::optional<UsbAudioEntity> readEntity (const uint8_t* d, size_t length)
    {
        using Kind = UsbAudioEntity::Kind;

        if (length < 4)
            return std::nullopt;

        UsbAudioEntity entity;
        entity.id = d[3];

        switch (d[2])
        {
            case inputTerminal:
                if (length < 12)
                    return std::nullopt;

                entity.kind = Kind::inputTerminal;
                entity.terminalType = word (d + 4);
                return entity;

            case outputTerminal:
                if (length < 9)
                    return std::nullopt;

                entity.kind = Kind::outputTerminal;
                entity.terminalType = word (d + 4);
                entity.sources = { d[7] };
                return entity;

            case mixerUnit:
            case selectorUnit:
                entity.kind = d[2] == mixerUnit ? Kind::mixerUnit : Kind::selectorUnit;
                // The source count follows the unit's id directly, at offset 4.
                return readSources (d, length, 4, entity) ? std::optional (entity) : std::nullopt;

            case processingUnit:
            case extensionUnit:
                entity.kind = d[2] == processingUnit ? Kind::processingUnit : Kind::extensionUnit;
                // A two-byte type or extension code sits at offsets 4 and 5 here, which moves the
                // source count to offset 6.
                return readSources (d, length, 6, entity) ? std::optional (entity) : std::nullopt;

            case featureUnit:
            {
                if (length < 7)
                    return std::nullopt;

                entity.kind = Kind::featureUnit;
                entity.sources = { d[4] };
                const size_t controlSize = d[5];

                // bmaControls: the master channel's bitmap, then one per logical channel, each
                // controlSize bytes; the unit's string index ends the descriptor.
                if (controlSize == 0)
                    return entity;

                // The 7 is the six bytes before the bitmaps plus the closing string index. Length
                // 10 with controlSize 1 gives three bitmaps: the master's at d[6] and two
                // channels' at d[7] and d[8]. The division drops a bitmap that is cut short.
                const auto bitmaps = (length - 7) / controlSize;

                for (size_t i = 0; i < bitmaps; ++i)
                {
                    uint32_t bits = 0;

                    // Bitmaps are little-endian and may be wider than the 32 bits kept here; bytes
                    // past the fourth are ignored, matching hasControl's limit of selector 32.
                    // Bytes 0x03 0x00 give bits 3, selectors 1 and 2.
                    for (size_t b = 0; b < std::min (controlSize, (size_t) 4); ++b)
                        bits |= (uint32_t) d[6 + i * controlSize + b] << (8 * b);

                    (i == 0 ? entity.masterControls : entity.channelControls) |= bits;
                }

                return entity;
            }

            default:
                return std::nullopt;
        }
    }
}

// When two entities share an id, the first in descriptor order is returned. The pointer leads into
// `entities`, so it holds only while that vector is unchanged.
const UsbAudioEntity* UsbAudioTopology::find (int id) const
{
    for (auto& entity : entities)
        if (entity.id == id)
            return &entity;

    return nullptr;
}

// The result points into `entities` as find() does. When `from` equals `to` and the entity exists,
// the path is that one entity.
std::vector<const UsbAudioEntity*> UsbAudioTopology::pathBetween (int from, int to) const
{
    std::vector<const UsbAudioEntity*> path;
    std::set<int> visited;

    // Depth first from `to` against the signal's direction; a unit met twice leads nowhere new.
    auto search = [&] (auto& self, int id) -> bool
    {
        const auto* entity = find (id);

        // An id no entity has ends the branch, and the visited set keeps units that feed each
        // other in a circle from recursing without end.
        if (entity == nullptr || ! visited.insert (id).second)
            return false;

        path.push_back (entity);

        if (id == from)
            return true;

        for (auto source : entity->sources)
            if (self (self, source))
                return true;

        // None of this entity's sources led to `from`, so it leaves the path again; a failed
        // search therefore ends with an empty path.
        path.pop_back();
        return false;
    };

    search (search, to);
    return path;
}

std::optional<UsbAudioTopology> parseUsbAudioTopology (const uint8_t* data, size_t size)
{
    std::optional<UsbAudioTopology> topology;
    bool inControlInterface = false;
    uint16_t vendorId = 0, productId = 0;

    // The identifiers are optional: bytes that start with another descriptor still parse, leaving
    // both at 0. They are little-endian, so 0x34 0x12 reads as 0x1234.
    if (size >= 18 && data[0] >= 18 && data[1] == deviceDescriptor)
    {
        vendorId = (uint16_t) (data[8] | (data[9] << 8));
        productId = (uint16_t) (data[10] | (data[11] << 8));
    }

    for (size_t at = 0; at + 2 <= size;)
    {
        const auto* d = data + at;
        const size_t length = d[0];

        // A length below 2 cannot cover its own length and type bytes, and 0 would keep the loop
        // in place for good. A descriptor reaching past the end stops the walk too, keeping what
        // was found.
        if (length < 2 || at + length > size)
            break;

        if (d[1] == interfaceDescriptor && length >= 9)
        {
            // One interface's descriptors end where the next interface starts.
            if (topology.has_value())
                break;

            // Protocol 0 is Audio Class 1; later versions of the class lay out their descriptors
            // differently and carry another protocol number. The flag also keeps out the
            // class-specific descriptors of streaming interfaces, which reuse the same type byte
            // with other meanings.
            inControlInterface = d[5] == audioClass && d[6] == audioControlSubclass && d[7] == 0;

            if (inControlInterface)
                topology = UsbAudioTopology { d[2], {}, vendorId, productId };
        }
        else if (d[1] == classSpecificInterface && inControlInterface)
        {
            if (auto entity = readEntity (d, length))
                topology->entities.push_back (std::move (*entity));
        }

        at += length;
    }

    return topology;
}
