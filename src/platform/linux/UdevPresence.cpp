#include "platform/linux/UdevPresence.h"

#include <juce_events/juce_events.h>
#include <cctype>
#include <libudev.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

struct UdevPresence::Shared
{
    std::mutex lock;
    int32_t vendorId = 0;
    int32_t productId = 0;
    PresenceCallback matching = nullptr;
    PresenceCallback removal = nullptr;
    void* context = nullptr;
    bool alive = true;
};

namespace
{
    juce::String property (udev_device* device, const char* name)
    {
        const auto* value = udev_device_get_property_value (device, name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    /** Undoes udev's \xNN escapes of a string property (the bytes are UTF-8). */
    juce::String decoded (const char* encoded)
    {
        std::string bytes;

        for (const char* c = encoded; *c != 0; ++c)
        {
            if (c[0] == '\\' && c[1] == 'x' && std::isxdigit ((unsigned char) c[2]) && std::isxdigit ((unsigned char) c[3]))
            {
                bytes += (char) std::stoi (std::string (c + 2, 2), nullptr, 16);
                c += 3;
            }
            else
            {
                bytes += *c;
            }
        }

        return juce::String::fromUTF8 (bytes.c_str());
    }

    /** "VendorID", "ProductID" and "Product" from a device's udev properties, each only when present. */
    juce::NamedValueSet presenceProperties (udev_device* device)
    {
        juce::NamedValueSet properties;
        const auto kernelProduct = juce::StringArray::fromTokens (property (device, "PRODUCT"), "/", {});
        auto vendor = property (device, "ID_VENDOR_ID");
        auto product = property (device, "ID_MODEL_ID");

        if (vendor.isEmpty() && kernelProduct.size() == 3)
            vendor = kernelProduct[0];

        if (product.isEmpty() && kernelProduct.size() == 3)
            product = kernelProduct[1];

        if (vendor.isNotEmpty() && vendor.containsOnly ("0123456789abcdefABCDEF"))
            properties.set ("VendorID", vendor.getHexValue32());

        if (product.isNotEmpty() && product.containsOnly ("0123456789abcdefABCDEF"))
            properties.set ("ProductID", product.getHexValue32());

        if (const auto* name = udev_device_get_property_value (device, "ID_MODEL_ENC"); name != nullptr && *name != 0)
            properties.set ("Product", decoded (name));
        else if (const auto plain = property (device, "ID_MODEL"); plain.isNotEmpty())
            properties.set ("Product", plain);

        return properties;
    }

    /** Tells the registration of one arrival or removal, on the message thread. */
    void report (const std::shared_ptr<UdevPresence::Shared>& shared, juce::NamedValueSet properties, bool arrived)
    {
        {
            const std::scoped_lock guard (shared->lock);
            const auto* vendor = properties.getVarPointer ("VendorID");
            const auto* product = properties.getVarPointer ("ProductID");

            if (vendor == nullptr || product == nullptr || (int) *vendor != shared->vendorId || (int) *product != shared->productId)
                return;
        }

        juce::MessageManager::callAsync ([weak = std::weak_ptr (shared), properties = std::move (properties), arrived]
        {
            const auto strong = weak.lock();

            if (strong == nullptr)
                return;

            PresenceCallback callback = nullptr;
            void* context = nullptr;

            {
                const std::scoped_lock guard (strong->lock);

                if (! strong->alive)
                    return;

                callback = arrived ? strong->matching : strong->removal;
                context = strong->context;
            }

            if (callback != nullptr)
                callback (context, kIOReturnSuccess, nullptr, properties);
        });
    }
}

/** The udev monitor and the thread that waits on it. */
class UdevPresence::Monitor
{
public:
    explicit Monitor (std::shared_ptr<UdevPresence::Shared> s)
        : shared (std::move (s)),
          context (udev_new()),
          wakeFd (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (context == nullptr)
            return;

        monitor = udev_monitor_new_from_netlink (context, "udev");

        if (monitor == nullptr
            || udev_monitor_filter_add_match_subsystem_devtype (monitor, "usb", "usb_device") < 0
            || udev_monitor_enable_receiving (monitor) < 0)
            return;

        thread = std::thread ([this] { run(); });
    }

    ~Monitor()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));

        if (thread.joinable())
            thread.join();

        if (monitor != nullptr)
            udev_monitor_unref (monitor);

        if (context != nullptr)
            udev_unref (context);

        ::close (wakeFd);
    }

    /** Reports the matching devices attached now. */
    void reportAttached()
    {
        if (context == nullptr)
            return;

        auto* enumerate = udev_enumerate_new (context);

        if (enumerate == nullptr)
            return;

        udev_enumerate_add_match_subsystem (enumerate, "usb");
        udev_enumerate_add_match_property (enumerate, "DEVTYPE", "usb_device");
        udev_enumerate_scan_devices (enumerate);
        udev_list_entry* entry = nullptr;

        udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumerate))
        {
            if (auto* device = udev_device_new_from_syspath (context, udev_list_entry_get_name (entry)))
            {
                report (shared, presenceProperties (device), true);
                udev_device_unref (device);
            }
        }

        udev_enumerate_unref (enumerate);
    }

private:
    void run()
    {
        pollfd descriptors[] { { wakeFd, POLLIN, 0 }, { udev_monitor_get_fd (monitor), POLLIN, 0 } };

        for (;;)
        {
            if (::poll (descriptors, 2, -1) < 0)
                continue;

            if (descriptors[0].revents != 0)
                return;

            auto* device = udev_monitor_receive_device (monitor);

            if (device == nullptr)
                continue;

            const juce::String action (udev_device_get_action (device));

            if (action == "add" || action == "remove")
                report (shared, presenceProperties (device), action == "add");

            udev_device_unref (device);
        }
    }

    std::shared_ptr<UdevPresence::Shared> shared;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    int wakeFd = -1;
    std::thread thread;
};

UdevPresence::UdevPresence()
    : shared (std::make_shared<Shared>())
{
}

UdevPresence::~UdevPresence()
{
    {
        const std::scoped_lock guard (shared->lock);
        shared->alive = false;
    }

    monitor.reset();
}

void UdevPresence::registerDeviceCallbacks (int32_t vendorId, int32_t productId,
                                            PresenceCallback matching, PresenceCallback removal, void* context)
{
    {
        const std::scoped_lock guard (shared->lock);
        shared->vendorId = vendorId;
        shared->productId = productId;
        shared->matching = matching;
        shared->removal = removal;
        shared->context = context;
    }

    if (monitor == nullptr)
        monitor = std::make_unique<Monitor> (shared);

    // Listening starts before the look at what is attached, so that no arrival falls between.
    monitor->reportAttached();
}
