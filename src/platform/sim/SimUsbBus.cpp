/*
 * Plays the USB service for the simulated microphones, from finding a service to answering control
 * requests. A client registers with addMatchingNotification, takes services from the iterator,
 * goes through createPlugIn, queryDeviceInterface and open, and hands each service back with
 * releaseService. All state is in the core, under its lock. Many steps first ask takeFailure
 * whether a failure planned with failUsbNext is due. A service id stands for one plugging in, so a
 * handle that outlives it finds isPresent false, even if the microphone is back.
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
        // The low byte of wValue is the channel and the high byte the control: 0x0201 is the
        // volume of channel 1, and 0x0200 is refused. The checks of wLength and pData also ensure
        // that deviceRequest has two bytes to read.
        const auto channel = request.wValue & 0xff;
        return request.bmRequestType == 0x21 && request.bRequest == 0x01
            && (request.wValue >> 8) == 0x02 && (channel == 1 || channel == 2)
            && request.wIndex == 0x0d00 && request.wLength == 2 && request.pData != nullptr;
    }

    // One client's handle on a service. It keeps the service id and looks the microphone up at
    // each use; the microphone's openedBy tells which handle has it open. Several handles may
    // exist for one service, but only one can have it open.
    class SimUsbDeviceInterface final : public UsbDeviceInterface
    {
    public:
        SimUsbDeviceInterface (std::shared_ptr<SimCore> c, UsbService s, uint16_t release)
            : core (std::move (c)), service (s), releaseNumber (release)
        {
        }

        // Takes back the count made in queryDeviceInterface. A handle destroyed while open is
        // counted and closed here, so that openedBy does not go on pointing at it.
        ~SimUsbDeviceInterface() override
        {
            const std::scoped_lock lock (core->lock);
            auto& m = microphone();
            --m.usbStats.liveInterfaces;

            if (m.openedBy == this)
            {
                ++m.usbStats.interfacesReleasedOpen;
                m.openedBy = nullptr;
                m.usbStats.deviceOpen = false;
                m.usbStats.configuration = 0;
            }
        }

        uint16_t getDeviceVendor() override          { return (uint16_t) BuildConstants::usbVendorId; }
        uint16_t getDeviceProduct() override         { return (uint16_t) BuildConstants::usbProductId; }
        uint16_t getDeviceReleaseNumber() override   { return releaseNumber; }

        IOReturn open() override
        {
            const std::scoped_lock lock (core->lock);
            auto& m = microphone();
            IOReturn status = kIOReturnSuccess;

            // A planned failure comes before the other checks, so it is reported even when the
            // device is gone.
            if (m.takeFailure (UsbFailurePoint::open, status))
                return status;

            if (! isPresent())
                return kIOReturnNoDevice;

            // Only an open on this same service excludes others. If a handle on service 5 was left
            // open and the microphone came back as service 6, a handle on 6 may take over. A
            // second open by the same handle is refused too.
            if (m.openedBy != nullptr && m.openedService == service)
                return kIOReturnExclusiveAccess;

            m.openedBy = this;
            m.openedService = service;
            m.usbStats.deviceOpen = true;
            return kIOReturnSuccess;
        }

        IOReturn close() override
        {
            const std::scoped_lock lock (core->lock);
            auto& m = microphone();

            // Presence is not asked for, so a handle can still be closed after an unplug. A handle
            // that another has taken over from stops here and leaves the newer one's state alone.
            if (m.openedBy != this)
                return kIOReturnNotOpen;

            m.openedBy = nullptr;
            m.usbStats.deviceOpen = false;
            m.usbStats.configuration = 0;
            return kIOReturnSuccess;
        }

        IOReturn getNumberOfConfigurations (uint8_t& count) override
        {
            const std::scoped_lock lock (core->lock);
            auto& m = microphone();
            IOReturn ignored = kIOReturnSuccess;
            count = 0;

            if (! isPresent())
                return kIOReturnNoDevice;

            // This planned failure shows as success with a count of 0, which is why its status is
            // ignored.
            count = m.takeFailure (UsbFailurePoint::noConfigurations, ignored) ? 0 : 1;
            return kIOReturnSuccess;
        }

        IOReturn getConfigurationDescriptor (uint8_t index, UsbConfigurationDescriptor& descriptor) override
        {
            const std::scoped_lock lock (core->lock);
            auto& m = microphone();
            IOReturn status = kIOReturnSuccess;

            if (m.takeFailure (UsbFailurePoint::configurationDescriptor, status))
                return status;

            if (! isPresent())
                return kIOReturnNoDevice;

            // The one configuration has index 0 but value 1; setConfiguration takes the value, not
            // the index.
            if (index != 0)
                return kIOReturnError;

            descriptor = { 2, configurationValue, 0x80, 50 };
            return kIOReturnSuccess;
        }

        IOReturn setConfiguration (uint8_t value) override
        {
            const std::scoped_lock lock (core->lock);
            auto& m = microphone();
            IOReturn status = kIOReturnSuccess;

            if (m.takeFailure (UsbFailurePoint::setConfiguration, status))
                return status;

            if (! isPresent())
                return kIOReturnNoDevice;

            // The descriptor can be read through an unopened handle, but setting the configuration
            // needs the handle that has the device open.
            if (m.openedBy != this)
                return kIOReturnNotOpen;

            if (value != configurationValue)
                return kIOReturnError;

            m.usbStats.configuration = value;
            return kIOReturnSuccess;
        }

        IOReturn deviceRequest (UsbDeviceRequest& request) override
        {
            const std::scoped_lock lock (core->lock);
            auto& m = microphone();

            if (! isPresent())
                return kIOReturnNoDevice;

            if (m.openedBy != this)
                return kIOReturnNotOpen;

            // Requests that get this far are recorded whatever their outcome, with the status
            // returned to the caller; those refused above leave no record.
            UsbControlRequest record { request.bmRequestType, request.bRequest, request.wValue, request.wIndex, {}, kIOReturnSuccess };

            if (request.pData != nullptr)
            {
                const auto* bytes = static_cast<const uint8_t*> (request.pData);
                // The bytes are copied, as the buffer belongs to the caller. It must hold wLength
                // bytes.
                record.data.assign (bytes, bytes + request.wLength);
            }

            // A planned failure puts its status into the record and leaves the monitoring level as
            // it was.
            if (! m.takeFailure (UsbFailurePoint::controlRequest, record.status))
            {
                // The level arrives low byte first: 0x34, 0x12 is stored as 0x1234, with channel 1
                // at index 0. Anything else stalls, as no other request is answered.
                if (isMonitoringLevelRequest (request))
                    m.usbStats.monitorLevel[(request.wValue & 0xff) - 1] = (uint16_t) (record.data[0] | (record.data[1] << 8));
                else
                    record.status = kIOUSBPipeStalled;
            }

            m.usbRequests.push_back (record);
            // The count keeps rising when the oldest record is dropped below, so it can exceed the
            // number of records kept.
            ++m.usbRequestCount;

            if (m.usbRequests.size() > SimMicrophone::maxRecordedRequests)
                m.usbRequests.erase (m.usbRequests.begin());

            return record.status;
        }

    private:
        // Needs the core's lock held. The owner is found even after an unplug, because unplug
        // leaves the id in serviceOwners.
        SimMicrophone& microphone() const   { return *core->ownerOf (service); }
        // Being attached is not enough: a microphone plugged in again has a new service id, and
        // handles on the old one must not reach it.
        bool isPresent() const              { return microphone().attached && microphone().service == service; }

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
                auto* m = core->ownerOf (service);

                // The owner is checked first because the planned failure is looked up on it.
                if (m == nullptr || m->takeFailure (UsbFailurePoint::deviceInterface, status))
                    return m == nullptr ? kIOReturnNoDevice : status;

                if (m->service != service)
                    return kIOReturnNoDevice;

                // The release number is copied now, so a later setUsbReleaseNumber shows only in
                // interfaces made after it.
                releaseNumber = m->releaseNumber;
                ++m->usbStats.liveInterfaces;
            }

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
    // The master port belongs to no microphone, so its failure is planned on the first. There is
    // always a first, as the SimulatedKestrola constructor makes at least one.
    return core->microphones.front().takeFailure (UsbFailurePoint::masterPort, status) ? status : kIOReturnSuccess;
}

void SimUsbBus::releaseMasterPort()
{
}

std::shared_ptr<UsbIterator> SimUsbBus::addMatchingNotification (UsbNotification kind, int32_t vendorId, int32_t productId,
                                                                 UsbNotificationCallback callback, void* refCon)
{
    const std::scoped_lock lock (core->lock);
    auto iterator = std::make_shared<UsbIterator>();

    if (kind == UsbNotification::firstMatch && isMicrophone (vendorId, productId))
    {
        for (auto& m : core->microphones)
        {
            // Services already there are only put in the iterator, without a callback, so the
            // caller must go through the returned iterator itself. Each counts as held until
            // releaseService.
            if (m.service != 0)
            {
                iterator->add (m.service);
                ++m.usbStats.heldServices;
            }
        }
    }

    // There is one registration for each kind, and a later one replaces it. Caller and
    // registration share the iterator, to which report adds later services.
    core->usbRegistrations[(int) kind] = { callback, refCon, vendorId, productId, iterator };
    return iterator;
}

IOReturn SimUsbBus::createPlugIn (UsbService service, std::unique_ptr<UsbPlugIn>& plugIn)
{
    {
        const std::scoped_lock lock (core->lock);
        IOReturn status = kIOReturnSuccess;
        auto* m = core->ownerOf (service);

        if (m != nullptr && m->takeFailure (UsbFailurePoint::plugIn, status))
            return status;

        if (m == nullptr || m->service != service)
            return kIOReturnNoDevice;
    }

    plugIn = std::make_unique<SimUsbPlugIn> (core, service);
    return kIOReturnSuccess;
}

IOReturn SimUsbBus::releaseService (UsbService service)
{
    const std::scoped_lock lock (core->lock);
    IOReturn status = kIOReturnSuccess;
    auto* m = core->ownerOf (service);

    // Only an unknown id is refused. One whose microphone has been unplugged can still be
    // released, which a terminated notification needs, as it hands out a held service too.
    if (m == nullptr)
        return kIOReturnError;

    if (m->takeFailure (UsbFailurePoint::serviceRelease, status))
        return status;

    --m->usbStats.heldServices;
    return kIOReturnSuccess;
}

std::string SimUsbBus::getServiceIdentity (UsbService service)
{
    const std::scoped_lock lock (core->lock);
    const auto* m = core->ownerOf (service);
    return m == nullptr ? std::string() : core->identityOf (*m).toStdString();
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

    // The captured registration keeps the iterator alive until this runs, even if another
    // registration has replaced it.
    SimCore::post (core, [registration, service] (SimCore& c)
    {
        {
            const std::scoped_lock lock (c.lock);
            registration.iterator->add (service);

            if (auto* m = c.ownerOf (service))
                ++m->usbStats.heldServices;
        }

        // Called without the lock, since the callback may go on to createPlugIn or releaseService,
        // which take it.
        registration.callback (registration.refCon, *registration.iterator);
    });
}
