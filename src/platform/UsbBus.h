#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

// The USB service: matching notifications for one vendor and product, and per device the
// calls needed to open, configure and send control requests on the default pipe.

using IOReturn = uint32_t;

static constexpr IOReturn kIOReturnSuccess = 0;
static constexpr IOReturn kIOReturnError = 0xe00002bc;
static constexpr IOReturn kIOReturnNoDevice = 0xe00002c0;
static constexpr IOReturn kIOReturnExclusiveAccess = 0xe00002c5;
static constexpr IOReturn kIOReturnNotOpen = 0xe00002cd;
static constexpr IOReturn kIOUSBPipeStalled = 0xe000404f;

/** A reference to a device on the bus, handed out by a notification; 0 means none. Each one
    handed out must be given back with UsbBus::releaseService. */
using UsbService = uint32_t;

/** The devices a notification reports, taken one by one. */
class UsbIterator
{
public:
    /** The next device, or 0 when none is left. */
    UsbService next()
    {
        if (services.empty())
            return 0;

        const auto service = services.front();
        services.pop_front();
        return service;
    }

    void add (UsbService service)   { services.push_back (service); }

private:
    std::deque<UsbService> services;
};

/** A standard USB setup packet with its data stage. */
struct UsbDeviceRequest
{
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
    void* pData;
};

/** The part of a configuration descriptor the channel uses. */
struct UsbConfigurationDescriptor
{
    uint8_t bNumInterfaces;
    uint8_t bConfigurationValue;
    uint8_t bmAttributes;
    uint8_t bMaxPower;
};

/** One device, reached through the bus. Destroying the interface releases it; it does not
    close the device. */
class UsbDeviceInterface
{
public:
    virtual ~UsbDeviceInterface() = default;

    virtual uint16_t getDeviceVendor() = 0;
    virtual uint16_t getDeviceProduct() = 0;
    virtual uint16_t getDeviceReleaseNumber() = 0;

    virtual IOReturn open() = 0;
    virtual IOReturn close() = 0;
    virtual IOReturn getNumberOfConfigurations (uint8_t& count) = 0;
    virtual IOReturn getConfigurationDescriptor (uint8_t index, UsbConfigurationDescriptor& descriptor) = 0;
    virtual IOReturn setConfiguration (uint8_t configurationValue) = 0;

    /** Sends a control request on the default pipe and waits for its completion. */
    virtual IOReturn deviceRequest (UsbDeviceRequest& request) = 0;
};

/** The step between a device reference and its interface. Destroying it releases it. */
class UsbPlugIn
{
public:
    virtual ~UsbPlugIn() = default;

    virtual IOReturn queryDeviceInterface (std::unique_ptr<UsbDeviceInterface>& device) = 0;
};

enum class UsbNotification
{
    firstMatch,   ///< a matching device was attached
    terminated    ///< a matching device went away
};

/** Told that devices were added to the iterator; it should take them all. */
using UsbNotificationCallback = void (*) (void* refCon, UsbIterator& iterator);

class UsbBus
{
public:
    virtual ~UsbBus() = default;

    /** Reaches the USB service; every successful open is paired with a releaseMasterPort. */
    virtual IOReturn openMasterPort() = 0;
    virtual void releaseMasterPort() = 0;

    /** Watches for devices with this vendor and product. The returned iterator already holds the
        matching devices attached now (first match) or none (terminated); later ones are added to
        it and the callback is called, always on the message thread. Registering the same kind,
        callback and refCon again replaces the earlier registration. */
    virtual std::shared_ptr<UsbIterator> addMatchingNotification (UsbNotification kind, int32_t vendorId, int32_t productId,
                                                                  UsbNotificationCallback callback, void* refCon) = 0;

    virtual IOReturn createPlugIn (UsbService service, std::unique_ptr<UsbPlugIn>& plugIn) = 0;
    virtual IOReturn releaseService (UsbService service) = 0;

    /** The identity of the microphone a device reference stands for (see microphoneIdentity),
        also after the device went, until the reference is given back; empty when the bus
        cannot tell microphones apart. */
    virtual std::string getServiceIdentity (UsbService)   { return {}; }
};
