/*
 * Turns one ALSA sound card into a set of audio properties: volumes, mutes, play-through, capture
 * source, rates and names. Opening a card settles which mixer control plays which role; after that
 * a property address is mapped to a role, the role to its control, and the control's raw channel
 * values are read or written as a whole. Rates come from the card's running streams or else from
 * the sound server, and a new rate is asked of the server, not of the card. When a control is
 * reported changed, its description is read again and the addresses it stands for are handed back
 * for the listeners. No lock is taken here, and re-describing replaces controls that reads and
 * writes use, so callers must keep these calls from overlapping.
 */
#include "platform/linux/AlsaCard.h"
#include "platform/PropertyData.h"

#include "platform/linux/AlsaStreamStatus.h"
#include "platform/linux/KernelFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>

// One control as describeControl last read it. The range and scale are kept here so that reads and
// writes need not ask the driver for them; describeAgain replaces the whole object when they may
// have changed.
struct AlsaCard::Control
{
    // Taken from the driver's answer rather than from the request, so that sameControl can match
    // it with the id in an event.
    AlsaOwners::ElemId id;
    snd_ctl_elem_type_t type = SND_CTL_ELEM_TYPE_NONE;
    // At least 1, since describeControl refuses a control without values; channelsOf and the
    // reading of raw[0] rely on that.
    unsigned int channels = 0;
    long minimum = 0;
    // The highest raw value, inclusive: 1 for a boolean, the last item's number for an enumerated
    // control.
    long maximum = 0;
    std::vector<unsigned int> decibelScale;   ///< the control's TLV dB scale; empty when it has none
};

namespace
{
    using Role = AlsaControlRole;
    using Bytes = PropertyData::Bytes;

    using PropertyData::bytesOf;
    using PropertyData::valueOf;

    // Positive results count as success because ALSA answers a write that changed something with a
    // number above 0. A card that has gone (-ENODEV) is told apart from other failures, so that a
    // caller can see that the object itself is no longer there.
    OSStatus statusOf (int alsaError)
    {
        if (alsaError >= 0)
            return kAudioHardwareNoError;

        return alsaError == -ENODEV ? kAudioHardwareBadObjectError : kAudioHardwareIllegalOperationError;
    }

    bool isInput (uint32_t scope)    { return scope == kAudioObjectPropertyScopeInput; }
    bool isOutput (uint32_t scope)   { return scope == kAudioObjectPropertyScopeOutput; }

    /** The channels an element stands for: 1 and 2 the first and second channel (the only one of
        a mono control), 0 all channels where allowed. */
    std::vector<unsigned int> channelsOf (uint32_t element, unsigned int channels, bool masterAllowed)
    {
        // The master element stands for the whole control: with 2 channels the result is { 0, 1 }.
        // Where master is not allowed, element 0 falls through to the empty result, which callers
        // report as an unknown property.
        if (element == kAudioObjectPropertyElementMaster && masterAllowed)
        {
            std::vector<unsigned int> all (channels);
            std::iota (all.begin(), all.end(), 0u);
            return all;
        }

        // Elements count from 1, channels from 0. The minimum folds element 2 onto a mono
        // control's single channel: with 1 channel, min (1, 0) gives 0. With 0 channels the
        // subtraction would wrap round, hence the need for at least one.
        if (element == 1 || element == 2)
            return { std::min (element - 1, channels - 1) };

        return {};
    }

    /** The control behind a mute, play-through or data source address. */
    std::optional<Role> switchRoleOf (const AudioObjectPropertyAddress& address)
    {
        // Switches and the source are addressed as a whole, through the master element; a mute
        // asked for element 1 or 2 has no role and so reads as unknown.
        if (address.mElement != kAudioObjectPropertyElementMaster)
            return std::nullopt;

        if (address.mSelector == kAudioDevicePropertyMute && (isInput (address.mScope) || isOutput (address.mScope)))
            return isInput (address.mScope) ? Role::captureSwitch : Role::playbackSwitch;

        if (address.mSelector == kAudioDevicePropertyPlayThru && isInput (address.mScope))
            return Role::monitorSwitch;

        if (address.mSelector == kAudioDevicePropertyDataSource && isInput (address.mScope))
            return Role::captureSource;

        return std::nullopt;
    }

    // Both units read the same raw value, so a change of the control changes both: each element
    // gives two addresses, the decibel one and the scalar one.
    std::vector<AudioObjectPropertyAddress> volumeAddresses (uint32_t scope, std::initializer_list<uint32_t> elements)
    {
        std::vector<AudioObjectPropertyAddress> addresses;

        for (auto element : elements)
        {
            addresses.push_back ({ kAudioDevicePropertyVolumeDecibels, scope, element });
            addresses.push_back ({ kAudioDevicePropertyVolumeScalar, scope, element });
        }

        return addresses;
    }

    Bytes streamConfiguration (uint32_t buffers)
    {
        // The list ends in an array of buffers, so its size grows with the count, but it is kept
        // at no less than the declared struct: a side without PCM devices still yields a full
        // AudioBufferList with a count of 0. Just the count is filled in, at the start of the
        // list.
        Bytes bytes (std::max (sizeof (AudioBufferList), offsetof (AudioBufferList, mBuffers) + buffers * sizeof (AudioBuffer)));
        std::memcpy (bytes.data(), &buffers, sizeof (buffers));
        return bytes;
    }

    /** The type a control must have to play a role. */
    bool suits (Role role, snd_ctl_elem_type_t type)
    {
        // A control of the wrong type is refused here, before its values are read through
        // accessors that do not fit it. Switches may also be integers, which are then treated as
        // on when not 0.
        switch (role)
        {
            case Role::captureVolume:
            case Role::playbackVolume:  return type == SND_CTL_ELEM_TYPE_INTEGER;
            case Role::captureSource:   return type == SND_CTL_ELEM_TYPE_ENUMERATED;
            case Role::captureSwitch:
            case Role::playbackSwitch:
            case Role::monitorSwitch:   return type == SND_CTL_ELEM_TYPE_BOOLEAN || type == SND_CTL_ELEM_TYPE_INTEGER;
        }

        return false;
    }

    /** The control's type, channels, range and dB scale; null when it cannot play the role. */
    std::unique_ptr<AlsaCard::Control> describeControl (snd_ctl_t* ctl, Role role, const snd_ctl_elem_id_t* id)
    {
        snd_ctl_elem_info_t* info = nullptr;
        snd_ctl_elem_info_alloca (&info);
        snd_ctl_elem_info_set_id (info, id);
        std::unique_ptr<AlsaCard::Control> control;

        // The type is checked after the query because the driver fills it in; the request holds
        // just the id.
        if (snd_ctl_elem_info (ctl, info) >= 0 && suits (role, snd_ctl_elem_info_get_type (info)) && snd_ctl_elem_info_get_count (info) > 0)
        {
            control = std::make_unique<AlsaCard::Control>();
            control->id = AlsaOwners::newElemId();
            // The info structure lives on this function's stack, so the id is copied into memory
            // the control owns. The driver's answer also carries the numeric id, which a lookup by
            // name may have lacked.
            snd_ctl_elem_info_get_id (info, control->id.get());
            control->type = snd_ctl_elem_info_get_type (info);
            control->channels = snd_ctl_elem_info_get_count (info);

            if (control->type == SND_CTL_ELEM_TYPE_INTEGER)
            {
                control->minimum = snd_ctl_elem_info_get_min (info);
                control->maximum = snd_ctl_elem_info_get_max (info);
            }
            else if (control->type == SND_CTL_ELEM_TYPE_ENUMERATED)
            {
                // Items count from 0, so 4 items give the range 0 to 3; the minimum keeps its 0.
                control->maximum = (long) snd_ctl_elem_info_get_items (info) - 1;
            }
            else
            {
                control->maximum = 1;
            }

            if (snd_ctl_elem_info_is_tlv_readable (info))
            {
                unsigned int tlv[64] {};

                // The first word is the TLV's type and the second its payload length in bytes. The
                // length is checked against the buffer before it decides how much is copied: a
                // payload of 8 bytes gives 2 + 2 = 4 words. A scale that is unreadable or too long
                // for the buffer is left empty, which takes away the decibel properties but keeps
                // the scalar ones.
                if (snd_ctl_elem_tlv_read (ctl, control->id.get(), tlv, sizeof (tlv)) >= 0 && tlv[1] + 2 * sizeof (unsigned int) <= sizeof (tlv))
                    control->decibelScale.assign (tlv, tlv + 2 + tlv[1] / sizeof (unsigned int));
            }
        }

        return control;
    }

    /** The card's mixer controls, with their ids. */
    std::map<AlsaControlName, AlsaOwners::ElemId> listControls (snd_ctl_t* ctl)
    {
        std::map<AlsaControlName, AlsaOwners::ElemId> found;
        snd_ctl_elem_list_t* opened = nullptr;
        snd_ctl_elem_list_malloc (&opened);
        const AlsaOwners::ElemList list (opened);

        if (list == nullptr)
            return found;

        // The list is asked for twice: the first call, with no space for entries, tells how many
        // there are, and the second fills the space then allocated.
        if (snd_ctl_elem_list (ctl, list.get()) >= 0
            && snd_ctl_elem_list_alloc_space (list.get(), snd_ctl_elem_list_get_count (list.get())) >= 0
            && snd_ctl_elem_list (ctl, list.get()) >= 0)
        {
            // Goes by the entries filled in, not by the count from the first call, since controls
            // can come or go between the two.
            for (unsigned int i = 0; i < snd_ctl_elem_list_get_used (list.get()); ++i)
            {
                if (snd_ctl_elem_list_get_interface (list.get(), i) != SND_CTL_ELEM_IFACE_MIXER)
                    continue;

                auto id = AlsaOwners::newElemId();
                snd_ctl_elem_list_get_id (list.get(), i, id.get());
                const AlsaControlName name { juce::String::fromUTF8 (snd_ctl_elem_list_get_name (list.get(), i)), (int) snd_ctl_elem_list_get_index (list.get(), i) };
                // Names are told apart by text and index. Should two controls share both, emplace
                // keeps the first and drops the later one.
                found.emplace (name, std::move (id));
            }

            snd_ctl_elem_list_free_space (list.get());
        }

        return found;
    }

    // A file that cannot be read gives nothing rather than an empty topology, so open can pass the
    // role choice a null pointer for it.
    std::optional<UsbAudioTopology> readTopology (const juce::File& descriptors)
    {
        const auto bytes = KernelFile::read (descriptors);

        if (! bytes)
            return std::nullopt;

        return parseUsbAudioTopology (static_cast<const uint8_t*> (bytes->getData()), bytes->getSize());
    }
}

AlsaCard::AlsaCard (int i, juce::File folder, PipeWireRate& server)
    : index (i), procFolder (std::move (folder)), soundServer (server)
{
}

// Defined here because destroying the owned controls needs the complete Control type, which this
// source file defines.
AlsaCard::~AlsaCard() = default;

std::unique_ptr<AlsaCard> AlsaCard::open (int index, const juce::File& procFolder, const AlsaUsbDevice& usb,
                                          PipeWireRate& soundServer)
{
    std::unique_ptr<AlsaCard> card (new AlsaCard (index, procFolder, soundServer));
    const auto device = "hw:" + juce::String (index);

    // Two handles on the same card: this one blocks and carries reads and writes, the other is
    // non-blocking and delivers events, so draining events does not stall when none is left.
    card->control = AlsaOwners::openCtl (device.toRawUTF8(), 0);
    // Opened only after the first succeeded, so that the one null test below covers both handles.
    card->events = card->control != nullptr ? AlsaOwners::openCtl (device.toRawUTF8(), SND_CTL_NONBLOCK) : AlsaOwners::Ctl();

    // Subscribing comes before the controls are described: a change made while they are being read
    // is then queued as an event instead of being missed.
    if (card->events == nullptr || snd_ctl_subscribe_events (card->events.get(), 1) < 0)
        return nullptr;

    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca (&info);

    if (snd_ctl_card_info (card->control.get(), info) < 0)
        return nullptr;

    // Built from the card's id text and not from its number, which depends on the order in which
    // cards were found.
    card->uid = "hw:CARD=" + juce::String::fromUTF8 (snd_ctl_card_info_get_id (info));
    card->name = usb.product.isNotEmpty() ? usb.product : juce::String::fromUTF8 (snd_ctl_card_info_get_name (info));
    card->manufacturer = usb.manufacturer;
    card->identity = usb.identity;

    auto ids = listControls (card->control.get());
    std::vector<AlsaControlName> names;

    for (auto& [controlName, id] : ids)
        names.push_back (controlName);

    const auto mixer = readUsbMixerInfo (procFolder);
    const auto topology = readTopology (usb.descriptors);

    std::map<Role, AlsaControlSource> sources;
    const auto* mixerList = mixer ? &*mixer : nullptr;
    const auto* descriptors = topology ? &*topology : nullptr;
    card->controlsFound.basis = alsaRoleBasis (names, mixerList, descriptors);
    card->controlsFound.names = names;

    // A chosen control still has to pass describeControl; if it does not, the role is recorded
    // neither in controls nor in the choices. The chosen name must be one of those listed, as the
    // id is looked up by it.
    for (auto& [role, controlName] : chooseAlsaControls (names, mixerList, descriptors, &sources))
    {
        if (auto described = describeControl (card->control.get(), role, ids[controlName].get()))
        {
            card->controls[role] = std::move (described);
            card->controlsFound.choices[role] = { controlName, sources[role] };
        }
    }

    // A USB card's part without a control is left without one, never given a stand-in: say why.
    // Without a fader's or a mute's, the card is not offered to the panel at all.
    if (usb.product.isNotEmpty())
    {
        // Worked out for the card as a whole, so each message below ends the same way. A missing
        // capture source is not among the roles reported.
        const auto withoutFaders = ! card->controlsFound.fadersAndMutesFound();

        // What the panel then does: a card without a fader's or a mute's control is not shown at
        // all; one without play-through is shown, with play-through off.
        for (const auto role : { Role::captureVolume, Role::captureSwitch, Role::playbackVolume, Role::playbackSwitch, Role::monitorSwitch })
            if (card->controlFor (role) == nullptr)
                std::fprintf (stderr, "Kestrola: card %d (%s) has no control known to be %s (%s); %s\n", index,
                              card->uid.toRawUTF8(), alsaControlRolePart (role).toRawUTF8(),
                              alsaMissingRoleReason (card->controlsFound.basis).toRawUTF8(),
                              withoutFaders ? "the panel does not show the card" : "the panel shows the card without it");
    }

    return card;
}

// Asks the driver afresh through the blocking handle, as an open handle outlives the card it was
// opened for.
bool AlsaCard::isAlive()
{
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca (&info);
    return snd_ctl_card_info (control.get(), info) >= 0;
}

// The pointer belongs to the controls map and is good until describeAgain replaces or erases that
// control, so it must not be kept across calls.
const AlsaCard::Control* AlsaCard::controlFor (AlsaControlRole role) const
{
    const auto found = controls.find (role);
    return found != controls.end() ? found->second.get() : nullptr;
}

// The result has one entry per channel even when the read failed, so the values mean something
// only if the status is kAudioHardwareNoError; callers test that first. Booleans go through the
// integer accessor, as ALSA stores both alike.
OSStatus AlsaCard::readChannels (const Control& c, std::vector<long>& values)
{
    snd_ctl_elem_value_t* value = nullptr;
    snd_ctl_elem_value_alloca (&value);
    snd_ctl_elem_value_set_id (value, c.id.get());
    const auto status = statusOf (snd_ctl_elem_read (control.get(), value));
    values.resize (c.channels);

    for (unsigned int i = 0; i < c.channels; ++i)
        values[i] = c.type == SND_CTL_ELEM_TYPE_ENUMERATED ? (long) snd_ctl_elem_value_get_enumerated (value, i)
                                                           : snd_ctl_elem_value_get_integer (value, i);

    return status;
}

// An ALSA write covers the whole element, so values needs an entry for each channel; to change a
// single one, setVolume reads the others first.
OSStatus AlsaCard::writeChannels (const Control& c, const std::vector<long>& values)
{
    snd_ctl_elem_value_t* value = nullptr;
    snd_ctl_elem_value_alloca (&value);
    snd_ctl_elem_value_set_id (value, c.id.get());

    for (unsigned int i = 0; i < c.channels; ++i)
    {
        // Keeps the value within the range last read from the driver, whatever the caller worked
        // out.
        const auto clamped = juce::jlimit (c.minimum, c.maximum, values[i]);

        if (c.type == SND_CTL_ELEM_TYPE_ENUMERATED)
            snd_ctl_elem_value_set_enumerated (value, i, (unsigned int) clamped);
        else
            snd_ctl_elem_value_set_integer (value, i, clamped);
    }

    return statusOf (snd_ctl_elem_write (control.get(), value));
}

// Several channels are reported as the loudest of them. With a range of 0 to 40 and raw values {
// 10, 30 }, element 1 reads 0.25 and the output's master reads 0.75. A decibel read needs the
// control's scale; without one the property is unknown while the scalar still works.
OSStatus AlsaCard::getVolume (const AudioObjectPropertyAddress& address, Bytes& value)
{
    const auto* c = controlFor (isInput (address.mScope) ? Role::captureVolume : Role::playbackVolume);
    const bool decibels = address.mSelector == kAudioDevicePropertyVolumeDecibels;

    if (c == nullptr || (decibels && c->decibelScale.empty()))
        return kAudioHardwareUnknownPropertyError;

    const auto channels = channelsOf (address.mElement, c->channels, isOutput (address.mScope));

    if (channels.empty())
        return kAudioHardwareUnknownPropertyError;

    std::vector<long> raw;

    if (const auto status = readChannels (*c, raw); status != kAudioHardwareNoError)
        return status;

    long loudest = c->minimum;

    for (auto channel : channels)
        loudest = std::max (loudest, raw[channel]);

    if (decibels)
    {
        long centiDb = 0;
        // A copy, because ALSA's conversion takes the scale through a non-const pointer. Its
        // result is in hundredths of a decibel: -1250 becomes -12.5.
        auto scale = c->decibelScale;

        if (snd_tlv_convert_to_dB (scale.data(), c->minimum, c->maximum, loudest, &centiDb) < 0)
            return kAudioHardwareIllegalOperationError;

        value = bytesOf ((float) centiDb / 100.0f);
    }
    else
    {
        // A control whose range is a single value reads 0, which avoids a division by zero.
        value = bytesOf (c->maximum > c->minimum ? (float) (loudest - c->minimum) / (float) (c->maximum - c->minimum) : 0.0f);
    }

    return kAudioHardwareNoError;
}

OSStatus AlsaCard::setVolume (const AudioObjectPropertyAddress& address, float level)
{
    const auto* c = controlFor (isInput (address.mScope) ? Role::captureVolume : Role::playbackVolume);
    const bool decibels = address.mSelector == kAudioDevicePropertyVolumeDecibels;

    if (c == nullptr || (decibels && c->decibelScale.empty()))
        return kAudioHardwareUnknownPropertyError;

    const auto channels = channelsOf (address.mElement, c->channels, isOutput (address.mScope));

    if (channels.empty())
        return kAudioHardwareUnknownPropertyError;

    // Tested before any rounding, since lround has no defined result for NaN or infinity.
    if (! std::isfinite (level))
        return kAudioHardwareBadPropertySizeError;

    long target = 0;

    if (decibels)
    {
        // The scale rounds one way only; try the steps on both sides and keep the nearer.
        auto scale = c->decibelScale;
        const auto centiDb = std::lround ((double) level * 100.0);
        long below = c->minimum, above = c->maximum, belowDb = 0, aboveDb = 0;
        snd_tlv_convert_from_dB (scale.data(), c->minimum, c->maximum, centiDb, &below, -1);
        snd_tlv_convert_from_dB (scale.data(), c->minimum, c->maximum, centiDb, &above, 1);
        snd_tlv_convert_to_dB (scale.data(), c->minimum, c->maximum, below, &belowDb);
        snd_tlv_convert_to_dB (scale.data(), c->minimum, c->maximum, above, &aboveDb);
        // The nearer step wins. For -10.3 dB (-1030) between steps at -1100 and -1000 the
        // distances are 70 and 30, so the upper step is taken; a tie also goes to the upper one,
        // as the comparison is strict.
        target = std::abs (centiDb - belowDb) < std::abs (aboveDb - centiDb) ? below : above;
    }
    else
    {
        // Levels outside 0 to 1 are pinned to the ends of the range. Halves round away from zero:
        // 0.5 on a range of 0 to 37 is 18.5 and becomes 19.
        target = c->minimum + std::lround ((double) juce::jlimit (0.0f, 1.0f, level) * (double) (c->maximum - c->minimum));
    }

    std::vector<long> raw;

    // The present values are needed because the write below sets all channels; without them,
    // moving one channel would overwrite the other.
    if (const auto status = readChannels (*c, raw); status != kAudioHardwareNoError)
        return status;

    for (auto channel : channels)
        raw[channel] = target;

    return writeChannels (*c, raw);
}

// A running stream's own rate comes first, then the rate the server would open a device with.
// Without a side in the scope, capture goes before playback: with capture at 48000 and playback at
// 44100 the answer is 48000. If there is neither, the read fails rather than giving a made-up
// rate.
OSStatus AlsaCard::getRate (uint32_t scope, double& hz)
{
    const auto streaming = readAlsaStreamRates (procFolder);
    const auto now = isInput (scope) ? streaming.capture
                   : isOutput (scope) ? streaming.playback
                                      : (streaming.capture ? streaming.capture : streaming.playback);

    if (now)
    {
        hz = *now;
        return kAudioHardwareNoError;
    }

    if (const auto opening = soundServer.getOpeningRate())
    {
        hz = *opening;
        return kAudioHardwareNoError;
    }

    return kAudioHardwareUnsupportedOperationError;
}

int AlsaCard::countPcmDevices (bool capture) const
{
    int count = 0;

    for (const auto& folder : procFolder.findChildFiles (juce::File::findDirectories, false, "pcm*"))
    {
        const auto folderName = folder.getFileName();

        // The last letter gives the direction and what lies between "pcm" and it must be digits.
        // The folders pcm0c, pcm0p and pcm1p count as one capture and two playback devices.
        if (folderName.getLastCharacter() == (capture ? 'c' : 'p') && folderName.substring (3, folderName.length() - 1).containsOnly ("0123456789"))
            ++count;
    }

    return count;
}

OSStatus AlsaCard::getProperty (const AudioObjectPropertyAddress& address, Bytes& value)
{
    const bool master = address.mElement == kAudioObjectPropertyElementMaster;
    const auto side = isInput (address.mScope) || isOutput (address.mScope);

    switch (address.mSelector)
    {
        case kAudioDevicePropertyStreamConfiguration:
            if (! side)
                return kAudioHardwareUnknownPropertyError;

            // Counted from the folder at each read, one buffer per PCM device of the side asked
            // for.
            value = streamConfiguration ((uint32_t) countPcmDevices (isInput (address.mScope)));
            return kAudioHardwareNoError;

        case kAudioDevicePropertyVolumeDecibels:
        case kAudioDevicePropertyVolumeScalar:
            return side ? getVolume (address, value) : kAudioHardwareUnknownPropertyError;

        case kAudioDevicePropertyVolumeSharedByChannels:
        {
            const auto* c = side && master ? controlFor (isInput (address.mScope) ? Role::captureVolume : Role::playbackVolume) : nullptr;

            if (c == nullptr)
                return kAudioHardwareUnknownPropertyError;

            // 1 means that elements 1 and 2 move the same single channel, as channelsOf maps them.
            value = bytesOf ((uint32_t) (c->channels == 1 ? 1 : 0));
            return kAudioHardwareNoError;
        }

        case kAudioDevicePropertyMute:
        case kAudioDevicePropertyPlayThru:
        case kAudioDevicePropertyDataSource:
        {
            const auto role = switchRoleOf (address);
            const auto* c = role ? controlFor (*role) : nullptr;
            std::vector<long> raw;

            if (c == nullptr)
                return kAudioHardwareUnknownPropertyError;

            if (const auto status = readChannels (*c, raw); status != kAudioHardwareNoError)
                return status;

            // One channel that is on makes the whole switch count as on: { 1, 0 } reads as not
            // muted, and as play-through on. The data source is taken from the first channel
            // alone.
            const bool anyOn = std::any_of (raw.begin(), raw.end(), [] (long v) { return v != 0; });
            const auto result = address.mSelector == kAudioDevicePropertyDataSource ? (uint32_t) raw[0]
                              : address.mSelector == kAudioDevicePropertyMute       ? (uint32_t) ! anyOn
                                                                                    : (uint32_t) anyOn;
            value = bytesOf (result);
            return kAudioHardwareNoError;
        }

        case kAudioDevicePropertyNominalSampleRate:
        case kAudioStreamPropertyPhysicalFormat:
        {
            double hz = 0.0;

            if (! master)
                return kAudioHardwareUnknownPropertyError;

            if (const auto status = getRate (address.mScope, hz); status != kAudioHardwareNoError)
                return status;

            // Both selectors give the same rate; the physical format is built from it and from
            // nothing else of the card's.
            value = address.mSelector == kAudioDevicePropertyNominalSampleRate ? bytesOf (hz) : bytesOf (linearPcmStereo16 (hz));
            return kAudioHardwareNoError;
        }

        default:
            return kAudioHardwareUnknownPropertyError;
    }
}

// Scope and element play no part here. An empty identity is reported as an unknown property,
// whereas an empty manufacturer is returned as a successful empty string.
OSStatus AlsaCard::getString (const AudioObjectPropertyAddress& address, juce::String& value) const
{
    switch (address.mSelector)
    {
        case kAudioDevicePropertyDeviceUID:      value = uid; return kAudioHardwareNoError;
        case kAudioObjectPropertyName:           value = name; return kAudioHardwareNoError;
        case kAudioObjectPropertyManufacturer:   value = manufacturer; return kAudioHardwareNoError;

        case kAudioDevicePropertyMicrophoneIdentity:
            if (identity.isEmpty())
                return kAudioHardwareUnknownPropertyError;

            value = identity;
            return kAudioHardwareNoError;

        default:                                 return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus AlsaCard::setProperty (const AudioObjectPropertyAddress& address, uint32_t size, const void* data)
{
    const bool master = address.mElement == kAudioObjectPropertyElementMaster;

    switch (address.mSelector)
    {
        case kAudioDevicePropertyVolumeDecibels:
        case kAudioDevicePropertyVolumeScalar:
        {
            float level = 0.0f;

            if (! isInput (address.mScope) && ! isOutput (address.mScope))
                return kAudioHardwareUnknownPropertyError;

            return valueOf (size, data, level) ? setVolume (address, level) : kAudioHardwareBadPropertySizeError;
        }

        case kAudioDevicePropertyMute:
        case kAudioDevicePropertyPlayThru:
        case kAudioDevicePropertyDataSource:
        {
            const auto role = switchRoleOf (address);
            const auto* c = role ? controlFor (*role) : nullptr;
            uint32_t requested = 0;

            if (c == nullptr)
                return kAudioHardwareUnknownPropertyError;

            if (! valueOf (size, data, requested))
                return kAudioHardwareBadPropertySizeError;

            // Refused here because writeChannels would clamp it and silently select the last
            // source instead: with 4 items, a request for 4 fails.
            if (address.mSelector == kAudioDevicePropertyDataSource && requested > (uint32_t) c->maximum)
                return kAudioHardwareIllegalOperationError;

            // A switch passes sound when on: muting switches it off.
            const auto on = address.mSelector == kAudioDevicePropertyMute ? requested == 0 : requested != 0;
            const auto level = address.mSelector == kAudioDevicePropertyDataSource ? (long) requested : (long) on;
            // Every channel gets the same value, so a switch whose channels differed is evened out
            // by the write.
            return writeChannels (*c, std::vector<long> (c->channels, level));
        }

        case kAudioDevicePropertyNominalSampleRate:
        case kAudioStreamPropertyPhysicalFormat:
        {
            double hz = 0.0;
            AudioStreamBasicDescription format {};

            if (! master)
                return kAudioHardwareUnknownPropertyError;

            if (address.mSelector == kAudioDevicePropertyNominalSampleRate ? ! valueOf (size, data, hz) : ! valueOf (size, data, format))
                return kAudioHardwareBadPropertySizeError;

            if (address.mSelector == kAudioStreamPropertyPhysicalFormat)
            {
                // Of the format, the kind and the sample rate are looked at; the rate then takes
                // the same path as a nominal rate.
                if (format.mFormatID != kAudioFormatLinearPCM)
                    return kAudioHardwareIllegalOperationError;

                hz = format.mSampleRate;
            }

            if (! std::isfinite (hz) || hz <= 0.0)
                return kAudioHardwareIllegalOperationError;

            // The rate is asked of the sound server that the cards share, so the request is not
            // confined to this card.
            return soundServer.forceRate (hz) ? kAudioHardwareNoError : kAudioHardwareUnsupportedOperationError;
        }

        case kAudioDevicePropertyStreamConfiguration:
            // The property exists but cannot be set, which is a different answer from the unknown
            // property below.
            return kAudioHardwareIllegalOperationError;

        default:
            return kAudioHardwareUnknownPropertyError;
    }
}

namespace
{
    bool sameControl (const snd_ctl_elem_id_t* a, const snd_ctl_elem_id_t* b)
    {
        // A numeric id settles the match by itself. ALSA numbers controls from 1, so 0 means that
        // the first id carries no number, and name and index are compared instead.
        const auto numid = snd_ctl_elem_id_get_numid (a);
        return numid != 0 ? numid == snd_ctl_elem_id_get_numid (b)
                          : std::strcmp (snd_ctl_elem_id_get_name (a), snd_ctl_elem_id_get_name (b)) == 0
                                && snd_ctl_elem_id_get_index (a) == snd_ctl_elem_id_get_index (b);
    }
}

// Called with the id of a control that may have a new range, type or scale. The result is empty
// for a control that plays no role here. The id must not be the one held by the stored control,
// because that is freed before the id is last used.
std::vector<AudioObjectPropertyAddress> AlsaCard::describeAgain (const snd_ctl_elem_id_t* id)
{
    for (auto& [role, c] : controls)
    {
        if (! sameControl (id, c->id.get()))
            continue;

        // A control that no longer suits its role (or cannot be read) reads as missing.
        auto described = describeControl (control.get(), role, c->id.get());

        if (described == nullptr)
        {
            // Collected before the erase, since addressesChangedBy finds the role through the map.
            // Listeners are thus still told, and their next read finds the property unknown.
            // Returning at once also ends the loop, whose iterator the erase has invalidated.
            const auto addresses = addressesChangedBy (id);
            controls.erase (role);
            return addresses;
        }

        c = std::move (described);
        return addressesChangedBy (id);
    }

    return {};
}

// Has to agree with what getProperty answers. The capture fader has no master element there, so it
// gives elements 1 and 2, four addresses in two units; the playback fader adds the master and
// gives six. A switch or the source gives a single address.
std::vector<AudioObjectPropertyAddress> AlsaCard::addressesChangedBy (const snd_ctl_elem_id_t* id) const
{
    for (auto& [role, c] : controls)
    {
        if (! sameControl (id, c->id.get()))
            continue;

        switch (role)
        {
            case Role::captureVolume:   return volumeAddresses (kAudioObjectPropertyScopeInput, { 1, 2 });
            case Role::playbackVolume:  return volumeAddresses (kAudioObjectPropertyScopeOutput, { 0, 1, 2 });
            case Role::captureSwitch:   return { { kAudioDevicePropertyMute, kAudioObjectPropertyScopeInput, kAudioObjectPropertyElementMaster } };
            case Role::playbackSwitch:  return { { kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, kAudioObjectPropertyElementMaster } };
            case Role::monitorSwitch:   return { { kAudioDevicePropertyPlayThru, kAudioObjectPropertyScopeInput, kAudioObjectPropertyElementMaster } };
            case Role::captureSource:   return { { kAudioDevicePropertyDataSource, kAudioObjectPropertyScopeInput, kAudioObjectPropertyElementMaster } };
        }
    }

    return {};
}
