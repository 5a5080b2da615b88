#include "platform/linux/AlsaControlRoles.h"

namespace
{
    using Role = AlsaControlRole;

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
            { Role::captureVolume,  { "Mic Capture Volume", "Capture Volume", "PCM Capture Volume", "Line Capture Volume" }, " Capture Volume", std::nullopt },
            { Role::captureSwitch,  { "Mic Capture Switch", "Capture Switch", "PCM Capture Switch", "Line Capture Switch" }, " Capture Switch", Role::captureVolume },
            { Role::playbackVolume, { "PCM Playback Volume", "Speaker Playback Volume", "Headphone Playback Volume", "Master Playback Volume" }, nullptr, std::nullopt },
            { Role::playbackSwitch, { "PCM Playback Switch", "Speaker Playback Switch", "Headphone Playback Switch", "Master Playback Switch" }, nullptr, Role::playbackVolume },
            { Role::monitorSwitch,  { "Mic Playback Switch", "Sidetone Playback Switch", "Monitor Playback Switch" }, nullptr, std::nullopt },
            { Role::captureSource,  { "PCM Capture Source", "Capture Source", "Input Source" }, nullptr, std::nullopt },
        };

        return candidates;
    }

    juce::String onlyOneEndingWith (const juce::StringArray& names, const juce::String& ending)
    {
        juce::String found;

        for (auto& name : names)
        {
            if (! name.endsWith (ending))
                continue;

            if (found.isNotEmpty())
                return {};

            found = name;
        }

        return found;
    }

    juce::String switchBesideVolume (const juce::String& volume, const juce::StringArray& names, const UsbMixerInfo& mixer)
    {
        const auto* volumeControl = mixer.findByName (volume);

        if (volumeControl == nullptr)
            return {};

        const auto* muteControl = mixer.find (volumeControl->unit, usbFeatureMuteSelector);
        return muteControl != nullptr && names.contains (muteControl->name) ? muteControl->name : juce::String();
    }
}

std::map<AlsaControlRole, juce::String> chooseAlsaControls (const juce::StringArray& controlNames, const UsbMixerInfo* mixer)
{
    std::map<Role, juce::String> chosen;

    for (auto& candidates : allCandidates())
    {
        juce::String name;

        for (auto& candidate : candidates.names)
            if (controlNames.contains (candidate))
            {
                name = candidate;
                break;
            }

        if (name.isEmpty() && candidates.volumeOf && mixer != nullptr && chosen.count (*candidates.volumeOf) > 0)
            name = switchBesideVolume (chosen[*candidates.volumeOf], controlNames, *mixer);

        if (name.isEmpty() && candidates.ending != nullptr)
            name = onlyOneEndingWith (controlNames, candidates.ending);

        if (name.isNotEmpty())
            chosen[candidates.role] = name;
    }

    return chosen;
}
