#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

// The audio service's vocabulary: objects, property addresses, the four-character property
// codes, and the service itself as a small interface that each backend implements.

using AudioObjectID = uint32_t;
using OSStatus = int32_t;

/** Names one property of an object: what (selector), which side (scope) and which channel (element). */
struct AudioObjectPropertyAddress
{
    uint32_t mSelector;
    uint32_t mScope;
    uint32_t mElement;
};

/** A property code spelt as its four big-endian ASCII characters, e.g. fourCharCode ("vold"). */
constexpr uint32_t fourCharCode (const char (&code)[5])
{
    return ((uint32_t) (uint8_t) code[0] << 24) | ((uint32_t) (uint8_t) code[1] << 16)
         | ((uint32_t) (uint8_t) code[2] << 8) | (uint32_t) (uint8_t) code[3];
}

static constexpr AudioObjectID kAudioObjectUnknown = 0;
static constexpr AudioObjectID kAudioObjectSystemObject = 1;

static constexpr uint32_t kAudioHardwarePropertyDevices = fourCharCode ("dev#");
static constexpr uint32_t kAudioDevicePropertyDeviceUID = fourCharCode ("uid ");
static constexpr uint32_t kAudioObjectPropertyName = fourCharCode ("lnam");
static constexpr uint32_t kAudioObjectPropertyManufacturer = fourCharCode ("lmak");
static constexpr uint32_t kAudioDevicePropertyStreamConfiguration = fourCharCode ("slay");
static constexpr uint32_t kAudioDevicePropertyVolumeDecibels = fourCharCode ("vold");
static constexpr uint32_t kAudioDevicePropertyVolumeScalar = fourCharCode ("volm");
static constexpr uint32_t kAudioDevicePropertyMute = fourCharCode ("mute");
static constexpr uint32_t kAudioDevicePropertyPlayThru = fourCharCode ("thru");
static constexpr uint32_t kAudioDevicePropertyNominalSampleRate = fourCharCode ("nsrt");
static constexpr uint32_t kAudioStreamPropertyPhysicalFormat = fourCharCode ("pft ");
static constexpr uint32_t kAudioDevicePropertyDataSource = fourCharCode ("ssrc");
/** Text: the identity of the microphone a device belongs to (see microphoneIdentity), the same for
    its input and output objects. A backend that cannot tell microphones apart does not have it. */
static constexpr uint32_t kAudioDevicePropertyMicrophoneIdentity = fourCharCode ("kmid");
/** UInt32, 1 when a side's volume is one value for all of its channels: a device whose volume
    control sits on its master channel alone, so that its left and right cannot differ. A backend
    whose volumes are always per channel does not have it. */
static constexpr uint32_t kAudioDevicePropertyVolumeSharedByChannels = fourCharCode ("kvsh");

static constexpr uint32_t kAudioObjectPropertySelectorWildcard = fourCharCode ("****");
static constexpr uint32_t kAudioObjectPropertyScopeGlobal = fourCharCode ("glob");
static constexpr uint32_t kAudioObjectPropertyScopeInput = fourCharCode ("inpt");
static constexpr uint32_t kAudioObjectPropertyScopeOutput = fourCharCode ("outp");
static constexpr uint32_t kAudioObjectPropertyScopeWildcard = fourCharCode ("****");
static constexpr uint32_t kAudioObjectPropertyElementMaster = 0;
static constexpr uint32_t kAudioObjectPropertyElementWildcard = 0xffffffff;

static constexpr OSStatus kAudioHardwareNoError = 0;
static constexpr OSStatus kAudioHardwareUnknownPropertyError = (OSStatus) fourCharCode ("who?");
static constexpr OSStatus kAudioHardwareBadPropertySizeError = (OSStatus) fourCharCode ("!siz");
static constexpr OSStatus kAudioHardwareIllegalOperationError = (OSStatus) fourCharCode ("nope");
static constexpr OSStatus kAudioHardwareBadObjectError = (OSStatus) fourCharCode ("!obj");
static constexpr OSStatus kAudioHardwareUnsupportedOperationError = (OSStatus) fourCharCode ("unop");

/** One stream buffer of a stream configuration. */
struct AudioBuffer
{
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};

/** A stream configuration: mNumberBuffers buffers follow (0 when the side has no streams). */
struct AudioBufferList
{
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
};

static constexpr uint32_t kAudioFormatLinearPCM = fourCharCode ("lpcm");
static constexpr uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
static constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;

/** The format of a stream as the hardware runs it. */
struct AudioStreamBasicDescription
{
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};

/** The one format the microphone's streams run in: packed, signed 16-bit stereo PCM at rate Hz. */
constexpr AudioStreamBasicDescription linearPcmStereo16 (double rate)
{
    return { rate, kAudioFormatLinearPCM, kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, 4, 1, 4, 2, 16, 0 };
}

/** Told of changed properties: the object, the changed addresses in order, and the client data
    given at registration. Called on a thread of the audio service, never the message thread. */
using AudioObjectPropertyListenerProc = OSStatus (*) (AudioObjectID objectId,
                                                     uint32_t numberAddresses,
                                                     const AudioObjectPropertyAddress* addresses,
                                                     void* clientData);

/** The audio service: reads, writes and watches properties of audio objects. Thread-safe. */
class AudioObjects
{
public:
    virtual ~AudioObjects() = default;

    /** The number of bytes a get of this property needs. */
    virtual OSStatus getPropertyDataSize (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t& dataSize) = 0;

    /** Copies the value into data, which holds ioDataSize bytes; ioDataSize becomes the bytes written. */
    virtual OSStatus getPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t& ioDataSize, void* data) = 0;

    /** Reads a text property (a device's UID, name or manufacturer). */
    virtual OSStatus getStringPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, juce::String& value) = 0;

    /** Writes a value of dataSize bytes. */
    virtual OSStatus setPropertyData (AudioObjectID, const AudioObjectPropertyAddress&, uint32_t dataSize, const void* data) = 0;

    /** Calls listener, on the service's own thread, whenever a property matching address changes
        (wildcards match anything). Adding the same listener, address and client data again
        keeps one registration. The registration ends when the object goes away. */
    virtual OSStatus addPropertyListener (AudioObjectID, const AudioObjectPropertyAddress&,
                                          AudioObjectPropertyListenerProc listener, void* clientData) = 0;
};
