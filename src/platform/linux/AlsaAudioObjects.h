#pragma once

#include "platform/AudioObjects.h"
#include "platform/DescriptorWatcher.h"
#include "platform/linux/AlsaCard.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>

struct udev;

/** The audio service over alsa-lib: each ALSA card is one audio device object (the system
    object lists them) with an input and an output side; see AlsaCard for its properties.

    The list of cards is read from the sound devices udev knows at construction and afresh
    whenever the system object's device list is asked for; a card that went away takes its
    listeners with it. The device list leaves out a card whose faders and mutes do not each have
    a control (see AlsaCardControls::fadersAndMutesFound): shown, it would have controls that
    move nothing. Such a card is still an object, and still tells what it made of its controls.

    A thread of the service's own waits for the cards' control events; each changed control
    becomes the property addresses it stands for, and the listeners registered for them are
    called on that thread, one call per change. A change of the sound server's rate is told the
    same way, as every card's nominal sample rate, and a change of the server's node for a card
    (a stream opened or closed elsewhere, a new rate) as that card's. Writes made through this service are heard
    like any other. Thread-safe; no listener is called while the service holds its lock. */
class AlsaAudioObjects final : public AudioObjects
{
public:
    /** Card n is the object firstCardObject + n. */
    static constexpr AudioObjectID firstCardObject = 0x100;

    /** asoundFolder: where the cards' driver files are (the folder holding card0, card1, ...);
        pipeWireRemote: the sound server's socket name, empty for the usual one (see PipeWireRate). */
    explicit AlsaAudioObjects (juce::File asoundFolder = juce::File ("/proc/asound"), juce::String pipeWireRemote = {});
    ~AlsaAudioObjects() override;

    OSStatus getPropertyDataSize (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t& dataSize) override;
    OSStatus getPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t& ioDataSize, void* data) override;
    OSStatus getStringPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, juce::String& value) override;
    OSStatus setPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t dataSize, const void* data) override;
    OSStatus addPropertyListener (AudioObjectID, const AudioObjectPropertyAddress&,
                                  AudioObjectPropertyListenerProc listener, void* clientData) override;

    /** What card index made of its controls (see AlsaCard::getControls), the cards listed
        again first; nothing while that card is not open. Any thread. */
    std::optional<AlsaCardControls> cardControls (int cardIndex);

    /** The rate the sound server would open a device with now; nothing while none answers.
        Never waits for the server. */
    std::optional<double> soundServerRate() const   { return soundServer.getOpeningRate(); }

private:
    struct Listener
    {
        AudioObjectID object;
        AudioObjectPropertyAddress address;
        AudioObjectPropertyListenerProc proc;
        void* clientData;
    };

    OSStatus readProperty (AudioObjectID, const AudioObjectPropertyAddress&, std::vector<uint8_t>& value);
    void rescanCards();
    void forgetCard (AudioObjectID object, const std::shared_ptr<AlsaCard>& card);
    bool watchCards (DescriptorWatcher::Round&);
    bool handleCardEvents (DescriptorWatcher::Round&);
    void readEvents (const std::shared_ptr<AlsaCard>& card);
    void tellListeners (AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& changed);

    const juce::File asoundFolder;
    PipeWireRate soundServer;
    udev* udevContext = nullptr;

    std::mutex lock;
    std::map<AudioObjectID, std::shared_ptr<AlsaCard>> cards;
    std::vector<Listener> listeners;
    std::atomic<bool> rateChanged { false };
    std::mutex rateChangeLock;             ///< never held with the other: the server's thread takes it
    std::set<int> cardsWithRateChange;     ///< cards whose node on the sound server changed

    // Only the event thread touches these: the cards it waits on and their descriptors' places.
    std::vector<std::shared_ptr<AlsaCard>> watched;
    std::vector<std::pair<size_t, int>> watchedPlaces;   ///< first place and count, per watched card
    DescriptorWatcher eventThread;

    JUCE_DECLARE_NON_COPYABLE (AlsaAudioObjects)
};
