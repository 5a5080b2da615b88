#include "device/RegisterDeviceCallBacks.h"
#include "device/DeviceLookup.h"
#include "device/Microphones.h"

#include <BuildConstants.h>
#include <optional>

DeviceContext mydeviceStruct;
std::atomic<AudioObjectID> gInAudioObjectID { 0 };
std::atomic<AudioObjectID> gOutAudioObjectID { 0 };

namespace
{
    // Kept from registration because the answers to sleep messages must name this connection.
    PowerConnection root_port = 0;

    struct PresenceIdentity
    {
        int32_t vendorId;
        int32_t productId;
        juce::String product;
    };

    /** The three properties the callbacks look at, or nothing when one is missing. */
    std::optional<PresenceIdentity> identityOf (const juce::NamedValueSet& device)
    {
        const auto* vendor = device.getVarPointer ("VendorID");
        const auto* product = device.getVarPointer ("ProductID");
        const auto* name = device.getVarPointer ("Product");
        // A property may hold a 32-bit or a 64-bit integer, and both are accepted. A missing
        // property or a number stored as text is not.
        const auto isNumber = [] (const juce::var* v) { return v != nullptr && (v->isInt() || v->isInt64()); };

        if (! isNumber (vendor) || ! isNumber (product) || name == nullptr || ! name->isString())
            return std::nullopt;

        return PresenceIdentity { (int32_t) (juce::int64) *vendor, (int32_t) (juce::int64) *product, name->toString() };
    }

    /** The microphone a presence message is about; an empty identity when the service cannot tell. */
    AttachedMicrophone microphoneOf (const juce::NamedValueSet& device)
    {
        const auto text = [&] (const char* key)
        {
            const auto* value = device.getVarPointer (key);
            return value != nullptr && value->isString() ? value->toString() : juce::String();
        };

        return { text ("Identity"), text ("SerialNumber") };
    }

    bool isShowingOrLookingUp()
    {
        return gInAudioObjectID != 0 || gOutAudioObjectID != 0 || isDeviceLookupPending();
    }
}

void raiseDeviceEvent (void* context, VELT_CallbackEvent event)
{
    auto& device = *static_cast<DeviceContext*> (context);
    // Sink and owner are each loaded once into a local, so the values tested are the ones used
    // even if another thread clears the owner in between.
    const auto callback = device.callback.load();

    if (auto* owner = device.owner.load(); owner != nullptr && callback != nullptr)
        callback (owner, nullptr, event);
}

void registerDeviceCallBacks (void* owner, DeviceEventCallback callback)
{
    mydeviceStruct.vendorId = BuildConstants::usbVendorId;
    mydeviceStruct.productId = BuildConstants::usbProductId;
    mydeviceStruct.hidProductName = BuildConstants::productName;
    mydeviceStruct.audioDeviceName = BuildConstants::productName;
    mydeviceStruct.audioManufacturerName = BuildConstants::manufacturerName;
    mydeviceStruct.callback = callback;
    mydeviceStruct.owner = owner;
    resetMicrophones();

    // A connection of 0 simply means that no power message will come.
    root_port = Platform::power().registerForSystemPower (&mydeviceStruct, MySleepCallBack);

    // What the presence service sees of a microphone before it reports it (no card yet, no
    // access) is the panel's to tell while it is blank.
    Platform::presence().registerStatusCallback ([] (void* context) { raiseDeviceEvent (context, MicrophonesChanged); }, &mydeviceStruct);

    Platform::presence().registerDeviceCallbacks (mydeviceStruct.vendorId, mydeviceStruct.productId,
                                                  Handle_DeviceMatchingCallback, Handle_DeviceRemovalCallback,
                                                  &mydeviceStruct);
}

void clearDeviceCallbackOwner()
{
    // Only the owner goes. The registrations stay, and their context is a global that outlives the
    // owner, so later arrivals and removals still reach the handlers without raising an event.
    mydeviceStruct.owner = nullptr;
    cancelDeviceLookup();
}

void Handle_DeviceMatchingCallback (void* context, IOReturn, void*, const juce::NamedValueSet& device)
{
    const auto& expected = *static_cast<DeviceContext*> (context);
    const auto identity = identityOf (device);

    // The product string is not compared on arrival: the audio lookup decides.
    if (! identity || identity->vendorId != expected.vendorId || identity->productId != expected.productId)
        return;

    const auto microphone = microphoneOf (device);
    noteMicrophoneArrived (microphone);

    const auto followed = followedMicrophone();
    const bool showing = isShowingOrLookingUp();

    // Until the lookup has settled on one, an arrival looks again. Then the panel keeps to the
    // microphone it follows: another one arriving only joins the list, unless nothing is shown
    // and it is the only one there (a microphone swapped for another).
    const bool takesPanel = ! followed.has_value()
                          || (microphone.identity == *followed ? ! showing || microphone.identity.isEmpty()
                                                               : ! showing && attachedMicrophones().size() == 1);

    if (! takesPanel)
    {
        raiseDeviceEvent (context, MicrophonesChanged);
        return;
    }

    if (followed.has_value() && microphone.identity != *followed)
        followMicrophone (microphone.identity);

    plugCallback (context);
}

void Handle_DeviceRemovalCallback (void* context, IOReturn, void*, const juce::NamedValueSet& device)
{
    const auto& expected = *static_cast<DeviceContext*> (context);
    const auto identity = identityOf (device);

    if (! identity || identity->vendorId != expected.vendorId || identity->productId != expected.productId
        || ! identity->product.equalsIgnoreCase (expected.hidProductName))
        return;

    const auto microphone = microphoneOf (device);
    noteMicrophoneRemoved (microphone.identity);

    // Another microphone going leaves the one shown, and whatever is being written to it, alone.
    if (const auto followed = followedMicrophone(); followed.has_value() && microphone.identity.isNotEmpty() && microphone.identity != *followed)
    {
        raiseDeviceEvent (context, MicrophonesChanged);
        return;
    }

    cancelDeviceLookup();
    raiseDeviceEvent (context, DeviceRemoved);
    gInAudioObjectID = 0;
    gOutAudioObjectID = 0;
}

void MySleepCallBack (void* context, PowerConnection, PowerMessage message, intptr_t messageArgument)
{
    switch (message)
    {
        // Both sleep messages need an answer carrying their own argument; macOS otherwise holds
        // the sleep back until a timeout.
        case PowerMessage::canSystemSleep:
            Platform::power().allowPowerChange (root_port, messageArgument);
            break;

        case PowerMessage::systemWillSleep:
            // The sink runs to its end inside this call, so its work is done before the sleep is
            // allowed.
            raiseDeviceEvent (context, SystemWillSleep);
            Platform::power().allowPowerChange (root_port, messageArgument);
            break;

        case PowerMessage::systemWillPowerOn:
            raiseDeviceEvent (context, SystemWillPowerOn);
            break;

        case PowerMessage::systemHasPoweredOn:
            raiseDeviceEvent (context, SystemHasPoweredOn);
            break;

        case PowerMessage::systemWillNotSleep:
            break;
    }
}
