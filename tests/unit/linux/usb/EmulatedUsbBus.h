#pragma once

#include <BuildConstants.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using UMockdevTestbed = struct _UMockdevTestbed;
using UMockdevIoctlBase = struct _UMockdevIoctlBase;
using UMockdevIoctlClient = struct _UMockdevIoctlClient;
using UMockdevIoctlData = struct _UMockdevIoctlData;

/** A USB bus with (at most) one microphone on it, emulated by a umockdev testbed: the device's
    sysfs entry, which libusb enumerates and watches, and its usbdevfs node, whose ioctls are
    answered here the way the kernel would. Create it before libusb starts, in a process run
    under umockdev-wrapper.

    The ioctls arrive on umockdev's own thread; everything read from here is guarded. */
class EmulatedUsbBus
{
public:
    struct Device
    {
        uint16_t vendorId = (uint16_t) BuildConstants::usbVendorId;
        uint16_t productId = (uint16_t) BuildConstants::usbProductId;
        uint16_t releaseNumber = 0;
        uint8_t activeConfiguration = 1;       ///< 0: not configured yet
        bool kernelDriverOnInterface0 = false; ///< the usb-audio driver holds the control interface
    };

    /** How the device answers a control transfer. */
    enum class Answer
    {
        complete,
        stall,
        never   ///< the transfer stays pending until it is cancelled
    };

    struct ControlTransfer
    {
        std::array<uint8_t, 8> setup;
        std::vector<uint8_t> data;
    };

    EmulatedUsbBus();
    ~EmulatedUsbBus();

    /** Attaches the device at the next address (the first one is bus 1, address 2) and announces it. */
    void plug (const Device& device);
    void plug()   { plug (Device {}); }

    /** Announces the removal of the attached device and takes it off the bus. */
    void unplug();

    /** The usb-audio driver binds to the control interface of the attached device, or lets go of
        it: its sysfs link, then the interface's "bind" or "unbind" uevent, as the kernel does. */
    void bindDriver();
    void unbindDriver();

    /** Makes the device's node unreadable to this process, as it is for a user without the
        access rule; a process with administrator rights gives them up for this. */
    void denyAccess();

    /** Answers all later control transfers this way. */
    void answerControlTransfers (Answer answer);

    std::vector<ControlTransfer> controlTransfers() const;
    std::vector<unsigned int> configurationsSet() const;

    /** How many times each ioctl request was made, by request code. */
    int requestCount (unsigned long request) const;

    /** How many files on the device's node this process has open now. */
    int openFiles() const;

    int deviceAddress() const;

private:
    struct HeldUrb
    {
        UMockdevIoctlData* urb;
        int status;
        bool reapable;
    };

    static int onIoctl (UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);

    bool handle (UMockdevIoctlClient* client);
    void submit (UMockdevIoctlClient* client, UMockdevIoctlData* argument, unsigned long size);
    void reap (UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void discard (UMockdevIoctlClient* client, UMockdevIoctlData* argument);

    std::string nodePath() const;
    std::string interfacePath() const;
    void setDriverLink (const std::string& interface, bool bound);

    UMockdevTestbed* testbed = nullptr;
    UMockdevIoctlBase* handler = nullptr;
    std::string nodeFolder;

    mutable std::mutex lock;
    Device current;
    bool attached = false;
    int address = 1;
    Answer answer = Answer::complete;
    std::vector<HeldUrb> urbs;
    std::vector<ControlTransfer> transfers;
    std::vector<unsigned int> configurations;
    std::vector<unsigned long> requests;
};
