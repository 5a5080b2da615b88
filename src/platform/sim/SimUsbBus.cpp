/*
 * Plays the USB side of the microphone: matching notifications lead to a service number, which
 * leads to a plug-in, then to a device interface that can be opened, configured and sent control
 * requests. All of them work on the shared core under its lock, where the owner of the open
 * device, the reference counts and the request log live. A service number stands for one
 * attachment, so objects made before an unplug stay without a device after the next plug. Failures
 * armed in the core are taken at the step they name.
 */
#include "platform/sim/SimUsbBus.h"

#include <BuildConstants.h>

#include <cstring>

namespace
{
    constexpr uint8_t configurationValue = 1;

    bool isMicrophone (int32_t vendorId, int32_t productId)
    {
        return vendorId == BuildConstants::usbVendorId && productId == BuildConstants::usbProductId;
    }

    /** Whether a request is the SET_CUR of the monitoring level (volume control of unit 13,
        channel 1 or 2, two data bytes) that the device's firmware answers. */
    bool isMonitoringLevelRequest (const UsbDeviceRequest& request)
    {
        // The low byte of wValue is the channel and the high byte the control: 0x0202 is the
        // volume of channel 2. Unit 13 is the high byte of wIndex, 0x0d00.
        const auto channel = request.wValue & 0xff;
        return request.bmRequestType == 0x21 && request.bRequest == 0x01
            && (request.wValue >> 8) == 0x02 && (channel == 1 || channel == 2)
            && request.wIndex == 0x0d00 && request.wLength == 2 && request.pData != nullptr;
    }

    class SimUsbDeviceInterface final : public UsbDeviceInterface
    {
    public:
        // Does not count itself: queryDeviceInterface() has already raised liveInterfaces, and the
        // destructor lowers it.
        SimUsbDeviceInterface (std::shared_ptr<SimCore> c, UsbService s, uint16_t release)
            : core (std::move (c)), service (s), releaseNumber (release)
        {
        }

        ~SimUsbDeviceInterface() override
        {
            const std::scoped_lock lock (core->lock);
            --core->usbStats.liveInterfaces;

            // An interface destroyed while it holds the device gives it up here. Otherwise
            // openedBy would point at a dead object, and further opens of this service would be
            // refused with kIOReturnExclusiveAccess.
            if (core->openedBy == this)
            {
                ++core->usbStats.interfacesReleasedOpen;
                core->openedBy = nullptr;
                core->usbStats.deviceOpen = false;
                core->usbStats.configuration = 0;
            }
        }

        uint16_t getDeviceVendor() override          { return (uint16_t) BuildConstants::usbVendorId; }
        uint16_t getDeviceProduct() override         { return (uint16_t) BuildConstants::usbProductId; }
        uint16_t getDeviceReleaseNumber() override   { return releaseNumber; }

        IOReturn open() override
        {
            const std::scoped_lock lock (core->lock);
            IOReturn status = kIOReturnSuccess;

            // An armed failure is taken before the presence check, so it is reported even when the
            // device is gone.
            if (core->takeFailure (UsbFailurePoint::open, status))
                return status;

            if (! isPresent())
                return kIOReturnNoDevice;

            // Only an owner on the same service blocks, and that includes this interface opening
            // twice. An owner left from before a replug has another service number and is simply
            // replaced; its own close() then returns kIOReturnNotOpen.
            if (core->openedBy != nullptr && core->openedService == service)
                return kIOReturnExclusiveAccess;

            core->openedBy = this;
            core->openedService = service;
            core->usbStats.deviceOpen = true;
            return kIOReturnSuccess;
        }

        IOReturn close() override
        {
            const std::scoped_lock lock (core->lock);

            // Presence is not checked, so a client can still close properly after the microphone
            // has been unplugged.
            if (core->openedBy != this)
                return kIOReturnNotOpen;

            core->openedBy = nullptr;
            core->usbStats.deviceOpen = false;
            core->usbStats.configuration = 0;
            return kIOReturnSuccess;
        }

        IOReturn getNumberOfConfigurations (uint8_t& count) override
        {
            const std::scoped_lock lock (core->lock);
            IOReturn ignored = kIOReturnSuccess;
            count = 0;

            if (! isPresent())
                return kIOReturnNoDevice;

            // This failure point shows up as success with a count of zero, so the status it was
            // armed with is dropped.
            count = core->takeFailure (UsbFailurePoint::noConfigurations, ignored) ? 0 : 1;
            return kIOReturnSuccess;
        }

        IOReturn getConfigurationDescriptor (uint8_t index, UsbConfigurationDescriptor& descriptor) override
        {
            const std::scoped_lock lock (core->lock);
            IOReturn status = kIOReturnSuccess;

            if (core->takeFailure (UsbFailurePoint::configurationDescriptor, status))
                return status;

            if (! isPresent())
                return kIOReturnNoDevice;

            // There is one configuration, at index 0. The value in its descriptor is the one that
            // setConfiguration() accepts.
            if (index != 0)
                return kIOReturnError;

            descriptor = { 2, configurationValue, 0x80, 50 };
            return kIOReturnSuccess;
        }

        IOReturn setConfiguration (uint8_t value) override
        {
            const std::scoped_lock lock (core->lock);
            IOReturn status = kIOReturnSuccess;

            if (core->takeFailure (UsbFailurePoint::setConfiguration, status))
                return status;

            if (! isPresent())
                return kIOReturnNoDevice;

            // Reading the descriptor works without opening the device, but choosing a
            // configuration needs this very interface to be the owner.
            if (core->openedBy != this)
                return kIOReturnNotOpen;

            if (value != configurationValue)
                return kIOReturnError;

            core->usbStats.configuration = value;
            return kIOReturnSuccess;
        }

        IOReturn deviceRequest (UsbDeviceRequest& request) override
        {
            const std::scoped_lock lock (core->lock);

            if (! isPresent())
                return kIOReturnNoDevice;

            if (core->openedBy != this)
                return kIOReturnNotOpen;

            // The two returns above leave no record, so the log and the count hold only requests
            // that reached the device. The status starts as success and is changed below by an
            // armed failure or a stall.
            UsbControlRequest record { request.bmRequestType, request.bRequest, request.wValue, request.wIndex, {}, kIOReturnSuccess };

            if (request.pData != nullptr)
            {
                // The data is copied because the buffer belongs to the caller; it must hold at
                // least wLength bytes.
                const auto* bytes = static_cast<const uint8_t*> (request.pData);
                record.data.assign (bytes, bytes + request.wLength);
            }

            // A request that is made to fail is still logged, but leaves the monitoring level as
            // it was.
            if (! core->takeFailure (UsbFailurePoint::controlRequest, record.status))
            {
                // The check guarantees two data bytes and channel 1 or 2, so the indexes below
                // stay in range. The low byte comes first: bytes 0x00, 0xf6 on channel 1 store
                // 0xf600 in monitorLevel[0].
                if (isMonitoringLevelRequest (request))
                    core->usbStats.monitorLevel[(request.wValue & 0xff) - 1] = (uint16_t) (record.data[0] | (record.data[1] << 8));
                else
                    record.status = kIOUSBPipeStalled;
            }

            core->usbRequests.push_back (record);
            ++core->usbRequestCount;

            // Drops the oldest record once the log is over its limit; usbRequestCount keeps
            // counting, so it can exceed the log's size.
            if (core->usbRequests.size() > SimCore::maxRecordedRequests)
                core->usbRequests.erase (core->usbRequests.begin());

            return record.status;
        }

    private:
        // Callers must hold the core's lock. Comparing the service number keeps an interface from
        // an earlier attachment absent after a replug, even though attached is true again.
        bool isPresent() const   { return core->attached && core->microphoneService == service; }

        std::shared_ptr<SimCore> core;
        const UsbService service;
        const uint16_t releaseNumber;
    };

    class SimUsbPlugIn final : public UsbPlugIn
    {
    public:
        SimUsbPlugIn (std::shared_ptr<SimCore> c, UsbService s)
            : core (std::move (c)), service (s)
        {
        }

        IOReturn queryDeviceInterface (std::unique_ptr<UsbDeviceInterface>& device) override
        {
            uint16_t releaseNumber = 0;

            {
                const std::scoped_lock lock (core->lock);
                IOReturn status = kIOReturnSuccess;

                if (core->takeFailure (UsbFailurePoint::deviceInterface, status))
                    return status;

                // The microphone may have gone since the plug-in was created; unplug() sets
                // microphoneService to 0.
                if (core->microphoneService != service)
                    return kIOReturnNoDevice;

                // The interface keeps this copy, so a release number set later shows only on
                // interfaces created afterwards.
                releaseNumber = core->releaseNumber;
                ++core->usbStats.liveInterfaces;
            }

            // Done after the lock is released: if the caller's pointer already held an interface,
            // the assignment destroys it, and that destructor takes the lock.
            device = std::make_unique<SimUsbDeviceInterface> (core, service, releaseNumber);
            return kIOReturnSuccess;
        }

    private:
        std::shared_ptr<SimCore> core;
        const UsbService service;
    };
}

SimUsbBus::SimUsbBus (std::shared_ptr<SimCore> c)
    : core (std::move (c))
{
}

IOReturn SimUsbBus::openMasterPort()
{
    const std::scoped_lock lock (core->lock);
    IOReturn status = kIOReturnSuccess;
    return core->takeFailure (UsbFailurePoint::masterPort, status) ? status : kIOReturnSuccess;
}

// Nothing to undo, since openMasterPort() keeps no state.
void SimUsbBus::releaseMasterPort()
{
}

std::shared_ptr<UsbIterator> SimUsbBus::addMatchingNotification (UsbNotification kind, int32_t vendorId, int32_t productId,
                                                                 UsbNotificationCallback callback, void* refCon)
{
    const std::scoped_lock lock (core->lock);
    auto iterator = std::make_shared<UsbIterator>();

    // A microphone that is already there is put in the returned iterator without a callback, so
    // the caller has to go through the iterator once after registering. A termination registration
    // starts out empty.
    if (kind == UsbNotification::firstMatch && core->microphoneService != 0 && isMicrophone (vendorId, productId))
    {
        iterator->add (core->microphoneService);
        ++core->usbStats.heldServices;
    }

    // There is one registration for each kind, and a new one replaces the old. The caller and the
    // registration share the iterator, which is how report() hands over later services.
    core->usbRegistrations[(int) kind] = { callback, refCon, vendorId, productId, iterator };
    return iterator;
}

IOReturn SimUsbBus::createPlugIn (UsbService service, std::unique_ptr<UsbPlugIn>& plugIn)
{
    {
        const std::scoped_lock lock (core->lock);
        IOReturn status = kIOReturnSuccess;

        if (core->takeFailure (UsbFailurePoint::plugIn, status))
            return status;

        // Service 0 has to be refused by itself, because microphoneService is also 0 while nothing
        // is attached.
        if (service == 0 || core->microphoneService != service)
            return kIOReturnNoDevice;
    }

    plugIn = std::make_unique<SimUsbPlugIn> (core, service);
    return kIOReturnSuccess;
}

IOReturn SimUsbBus::releaseService (UsbService service)
{
    const std::scoped_lock lock (core->lock);
    IOReturn status = kIOReturnSuccess;

    // A release that is made to fail leaves heldServices unchanged, so the reference still counts
    // as held.
    if (core->takeFailure (UsbFailurePoint::serviceRelease, status))
        return status;

    // The number is not compared with the current service, because a reference is often given back
    // after its device has gone.
    if (service == 0)
        return kIOReturnError;

    --core->usbStats.heldServices;
    return kIOReturnSuccess;
}

void SimUsbBus::report (const std::shared_ptr<SimCore>& core, UsbNotification kind, UsbService service)
{
    SimUsbRegistration registration;

    {
        const std::scoped_lock lock (core->lock);
        registration = core->usbRegistrations[(int) kind];
    }

    if (registration.callback == nullptr || ! isMicrophone (registration.vendorId, registration.productId))
        return;

    // The captured copy shares ownership of the iterator, so it stays alive until the callback has
    // run.
    SimCore::post (core, [registration, service] (SimCore& c)
    {
        {
            // The reference is added and counted before the callback looks for it. The lock ends
            // with this scope because the callback may call createPlugIn() or releaseService(),
            // which take it too.
            const std::scoped_lock lock (c.lock);
            registration.iterator->add (service);
            ++c.usbStats.heldServices;
        }

        registration.callback (registration.refCon, *registration.iterator);
    });
}
