#include "platform/linux/AlsaControlRoles.h"

#include <algorithm>

namespace
{
    using Role = AlsaControlRole;
    using Kind = UsbAudioEntity::Kind;

    /** A unit's control selector that plays a role; selector 0 for a selector unit's one control. */
    struct UnitControl
    {
        int unit;
        int selector;
    };

    bool isStreaming (const UsbAudioEntity& e, Kind kind)   { return e.kind == kind && e.isUsbStreaming(); }
    bool isExternal (const UsbAudioEntity& e, Kind kind)    { return e.kind == kind && ! e.isUsbStreaming(); }

    /** The path from an input terminal of the first kind to an output terminal of the second,
        listed from the output terminal back; a microphone's input terminal is preferred among
        several external ones. */
    std::vector<const UsbAudioEntity*> signalPath (const UsbAudioTopology& topology, bool fromStreaming)
    {
        std::vector<const UsbAudioEntity*> inputs;

        for (auto& e : topology.entities)
            if (fromStreaming ? isStreaming (e, Kind::inputTerminal) : isExternal (e, Kind::inputTerminal))
                inputs.push_back (&e);

        // The mask keeps a terminal type's high byte: 0x0201 gives 0x0200 and sorts ahead of
        // 0x0603, which gives 0x0600. The sort is stable, so terminals of equal preference stay in
        // the topology's order.
        std::stable_sort (inputs.begin(), inputs.end(), [] (auto* a, auto* b)
        {
            return (a->terminalType & 0xff00) == 0x0200 && (b->terminalType & 0xff00) != 0x0200;
        });

        // Input preference outranks output order: every matching output is tried for one input
        // before the next input gets a turn. A preferred microphone that reaches no matching
        // output therefore doesn't hide another input that does.
        for (auto* input : inputs)
            for (auto& e : topology.entities)
                if (fromStreaming ? isExternal (e, Kind::outputTerminal) : isStreaming (e, Kind::outputTerminal))
                    if (auto path = topology.pathBetween (input->id, e.id); ! path.empty())
                        return path;

        return {};
    }

    /** The first unit of the path (nearest its output terminal) that has the control. */
    std::optional<UnitControl> nearestOnPath (const std::vector<const UsbAudioEntity*>& path, Kind kind, int selector)
    {
        // The path starts at the output terminal, so the first match is the nearest one. A feature
        // unit without the wanted control is passed over, and volume and mute may thus come from
        // different units.
        for (auto* e : path)
            if (e->kind == kind && (kind != Kind::featureUnit || e->hasControl (selector)))
                return UnitControl { e->id, kind == Kind::featureUnit ? selector : 0 };

        return std::nullopt;
    }

    // A role is entered only when its unit was found. An absent role is what sends
    // chooseAlsaControls() to the name lists, so an empty path or a missing control must not leave
    // an entry here.
    std::map<Role, UnitControl> unitControlsOf (const UsbAudioTopology& topology)
    {
        std::map<Role, UnitControl> found;
        const auto put = [&found] (Role role, std::optional<UnitControl> control)
        {
            if (control)
                found.emplace (role, *control);
        };

        const auto capture = signalPath (topology, false);
        put (Role::captureVolume, nearestOnPath (capture, Kind::featureUnit, usbFeatureVolumeSelector));
        put (Role::captureSwitch, nearestOnPath (capture, Kind::featureUnit, usbFeatureMuteSelector));
        put (Role::captureSource, nearestOnPath (capture, Kind::selectorUnit, 0));

        const auto playback = signalPath (topology, true);
        put (Role::playbackVolume, nearestOnPath (playback, Kind::featureUnit, usbFeatureVolumeSelector));
        put (Role::playbackSwitch, nearestOnPath (playback, Kind::featureUnit, usbFeatureMuteSelector));

        // The monitoring unit is looked up by its fixed id, not by a path. The kind and mute
        // checks keep a device that uses this id for something else from getting a wrong monitor
        // switch.
        if (const auto* monitor = topology.find (usbMonitorUnit); monitor != nullptr && monitor->kind == Kind::featureUnit
                                                                  && monitor->hasControl (usbFeatureMuteSelector))
            put (Role::monitorSwitch, UnitControl { usbMonitorUnit, usbFeatureMuteSelector });

        return found;
    }

    /** The card's control that the driver made for the unit's selector. A volume prefers the
        control of the logical channels, a switch the master channel's. */
    std::optional<AlsaControlName> controlFor (const UnitControl& wanted, bool perChannel, const UsbMixerInfo& mixer,
                                               const std::vector<AlsaControlName>& controls)
    {
        std::optional<AlsaControlName> chosen;

        for (auto& listed : mixer.controls)
        {
            const AlsaControlName name { listed.name, listed.index };

            // The list may hold entries that the card doesn't offer; those are skipped, so a
            // returned name is one of the given controls. Name and index must both agree.
            if (listed.unit != wanted.unit || listed.selector != wanted.selector
                || std::find (controls.begin(), controls.end(), name) == controls.end())
                continue;

            // A channel mask of 0 marks the master channel. With entries of mask 0 and then 3, a
            // volume remembers the first but returns the second, while a switch returns the first
            // at once.
            if ((listed.channelMask != 0) == perChannel)
                return name;

            if (! chosen)
                chosen = name;
        }

        return chosen;
    }

    // What byName() needs to settle one role without the descriptors; the names are tried first,
    // then volumeOf, then the ending.
    struct Candidates
    {
        Role role;
        juce::StringArray names;
        const char* ending;            ///< recognises a renamed unit's control when only one has it
        std::optional<Role> volumeOf;  ///< for a switch: the volume whose unit it shares
    };

    const std::vector<Candidates>& allCandidates()
    {
        static const std::vector<Candidates> candidates {
            // The driver's names for a unit after the microphone's input terminal: the terminal's
            // type ("Mic") without a string descriptor, the terminal's string ("Microphone")
            // with one; after USB streaming "PCM", and an output terminal's type or string.
            // The output level is the unit nearest the output terminal, which the driver names
            // after that terminal: where both are there, "PCM" sits before the monitor mixer and
            // would leave the user's mix as it is.
            { Role::captureVolume,  { "Mic Capture Volume", "Microphone Capture Volume", "Capture Volume", "PCM Capture Volume", "Line Capture Volume" }, " Capture Volume", std::nullopt },
            { Role::captureSwitch,  { "Mic Capture Switch", "Microphone Capture Switch", "Capture Switch", "PCM Capture Switch", "Line Capture Switch" }, " Capture Switch", Role::captureVolume },
            // A feature unit with a string of its own ("Playback Volume" on the kernel's audio
            // gadget) is named after it: see playbackByEnding.
            { Role::playbackVolume, { "Headphone Playback Volume", "Headphones Playback Volume", "Speaker Playback Volume", "PCM Playback Volume", "Master Playback Volume" }, nullptr, std::nullopt },
            { Role::playbackSwitch, { "Headphone Playback Switch", "Headphones Playback Switch", "Speaker Playback Switch", "PCM Playback Switch", "Master Playback Switch" }, nullptr, Role::playbackVolume },
            { Role::monitorSwitch,  { "Mic Playback Switch", "Microphone Playback Switch", "Sidetone Playback Switch", "Monitor Playback Switch" }, nullptr, std::nullopt },
            { Role::captureSource,  { "PCM Capture Source", "Capture Source", "Input Source" }, nullptr, std::nullopt },
        };

        return candidates;
    }

    bool hasName (const std::vector<AlsaControlName>& controls, const juce::String& name)
    {
        return std::find (controls.begin(), controls.end(), AlsaControlName { name, 0 }) != controls.end();
    }

    // Gives an empty string when two controls share the ending, since nothing tells which one is
    // meant. "Headset Capture Volume" alone is found; with "Aux Capture Volume" beside it, neither
    // is. Controls with an index other than 0 don't count.
    juce::String onlyOneEndingWith (const std::vector<AlsaControlName>& controls, const juce::String& ending)
    {
        juce::String found;

        for (auto& control : controls)
        {
            if (control.index != 0 || ! control.name.endsWith (ending))
                continue;

            if (found.isNotEmpty())
                return {};

            found = control.name;
        }

        return found;
    }

    const Candidates& candidatesOf (Role role)
    {
        const auto& all = allCandidates();
        return *std::find_if (all.begin(), all.end(), [role] (const Candidates& c) { return c.role == role; });
    }

    constexpr const char* playbackVolumeEnding = " Playback Volume";
    constexpr const char* playbackSwitchEnding = " Playback Switch";

    /** What the driver named a unit's control after: the name without the direction and the
        control ("Mic" of "Mic Playback Volume"); empty when it does not end so. */
    juce::String stemOf (const juce::String& name, const juce::String& ending)
    {
        return name.endsWith (ending) ? name.dropLastCharacters (ending.length()) : juce::String();
    }

    /** The output's controls of a device whose units have strings of their own, by the driver's
        naming: the card's only " Playback Volume", unless it is named after the microphone's
        terminal ("Mic", the capture volume's own stem), which makes it the monitoring's path;
        and the switch of the same unit, which carries the same name. Two such volumes are left
        to the descriptors and the driver's list to tell apart. */
    juce::String playbackByEnding (Role role, const std::vector<AlsaControlName>& controls, const std::map<Role, AlsaControlName>& chosen)
    {
        if (role == Role::playbackSwitch)
        {
            const auto volume = chosen.find (Role::playbackVolume);
            const auto stem = volume != chosen.end() ? stemOf (volume->second.name, playbackVolumeEnding) : juce::String();
            return stem.isNotEmpty() && hasName (controls, stem + playbackSwitchEnding) ? stem + playbackSwitchEnding : juce::String();
        }

        const auto& capture = candidatesOf (Role::captureVolume);
        juce::StringArray microphoneStems;

        for (auto& candidate : capture.names)
            microphoneStems.addIfNotAlreadyThere (stemOf (candidate, capture.ending));

        if (const auto chosenCapture = chosen.find (Role::captureVolume); chosenCapture != chosen.end())
            microphoneStems.add (stemOf (chosenCapture->second.name, capture.ending));

        microphoneStems.removeEmptyStrings();

        const auto only = onlyOneEndingWith (controls, playbackVolumeEnding);
        return microphoneStems.contains (stemOf (only, playbackVolumeEnding)) ? juce::String() : only;
    }

    // Goes from the volume's name to its unit, and from the unit to its mute control. The result
    // is empty if either step finds nothing or the card lacks the control.
    juce::String switchBesideVolume (const AlsaControlName& volume, const std::vector<AlsaControlName>& controls, const UsbMixerInfo& mixer)
    {
        const auto* volumeControl = mixer.findByName (volume.name);

        if (volumeControl == nullptr)
            return {};

        const auto* muteControl = mixer.find (volumeControl->unit, usbFeatureMuteSelector);
        return muteControl != nullptr && hasName (controls, muteControl->name) ? muteControl->name : juce::String();
    }

    bool mapsAnyOf (const UsbMixerInfo& mixer, const std::vector<AlsaControlName>& controls)
    {
        return std::any_of (mixer.controls.begin(), mixer.controls.end(), [&] (const UsbMixerControl& listed)
        {
            return std::find (controls.begin(), controls.end(), AlsaControlName { listed.name, listed.index }) != controls.end();
        });
    }

    std::optional<AlsaControlName> byName (const Candidates& candidates, const std::vector<AlsaControlName>& controls,
                                           const UsbMixerInfo* mixer, const std::map<Role, AlsaControlName>& chosen,
                                           AlsaControlSource& source)
    {
        source = AlsaControlSource::names;

        for (auto& candidate : candidates.names)
            if (hasName (controls, candidate))
                return AlsaControlName { candidate, 0 };

        juce::String name;

        if (candidates.volumeOf && mixer != nullptr && chosen.count (*candidates.volumeOf) > 0)
        {
            name = switchBesideVolume (chosen.at (*candidates.volumeOf), controls, *mixer);

            if (name.isNotEmpty())
                source = AlsaControlSource::mixerList;
        }

        if (name.isEmpty() && candidates.ending != nullptr)
            name = onlyOneEndingWith (controls, candidates.ending);

        if (name.isEmpty() && (candidates.role == Role::playbackVolume || candidates.role == Role::playbackSwitch))
            name = playbackByEnding (candidates.role, controls, chosen);

        return name.isNotEmpty() ? std::optional (AlsaControlName { name, 0 }) : std::nullopt;
    }
}

juce::String alsaControlRolePart (AlsaControlRole role)
{
    switch (role)
    {
        case Role::captureVolume:   return "the input level";
        case Role::captureSwitch:   return "the input mute";
        case Role::playbackVolume:  return "the output level";
        case Role::playbackSwitch:  return "the output mute";
        case Role::monitorSwitch:   return "play-through";
        case Role::captureSource:   return "the input source";
    }

    return {};
}

AlsaRoleBasis alsaRoleBasis (const std::vector<AlsaControlName>& controls, const UsbMixerInfo* mixer, const UsbAudioTopology* topology)
{
    // A list that names none of the card's controls (a header alone, another card's) is no list;
    // nor is one of another device than the descriptors', whatever names it shares.
    const auto ofAnotherDevice = mixer != nullptr && topology != nullptr && topology->vendorId != 0 && mixer->vendorId != 0
                                 && (mixer->vendorId != topology->vendorId || mixer->productId != topology->productId);

    return { mixer != nullptr && mapsAnyOf (*mixer, controls) && ! ofAnotherDevice, topology != nullptr };
}

juce::String alsaMissingRoleReason (const AlsaRoleBasis& basis)
{
    if (! basis.mixerList)
        return "no usable usbmixer list from the driver, and no control named as the driver names it";

    if (! basis.descriptors)
        return "the device's descriptors could not be read, and no control named as the driver names it";

    return "neither the descriptors with the driver's usbmixer list nor the controls' names give one";
}

std::map<AlsaControlRole, AlsaControlName> chooseAlsaControls (const std::vector<AlsaControlName>& controls,
                                                               const UsbMixerInfo* mixer, const UsbAudioTopology* topology,
                                                               std::map<AlsaControlRole, AlsaControlSource>* sources)
{
    std::map<Role, AlsaControlName> chosen;

    if (! alsaRoleBasis (controls, mixer, topology).mixerList)
        mixer = nullptr;

    const auto units = topology != nullptr && mixer != nullptr ? unitControlsOf (*topology) : std::map<Role, UnitControl>();

    for (auto& candidates : allCandidates())
    {
        std::optional<AlsaControlName> control;
        auto source = AlsaControlSource::descriptors;

        // A unit the descriptors name is the role's, with or without a control on the card.
        if (const auto unit = units.find (candidates.role); unit != units.end())
        {
            const auto isVolume = candidates.role == Role::captureVolume || candidates.role == Role::playbackVolume;
            control = controlFor (unit->second, isVolume, *mixer, controls);
        }
        else
        {
            control = byName (candidates, controls, mixer, chosen, source);
        }

        if (control)
        {
            chosen[candidates.role] = *control;

            if (sources != nullptr)
                (*sources)[candidates.role] = source;
        }
    }

    return chosen;
}
