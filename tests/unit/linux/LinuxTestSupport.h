#pragma once

#include "unit/TestHelpers.h"
#include "fixtures/udev/KestrolaTestbed.h"
#include "platform/Platform.h"

#include <BuildConstants.h>
#include <gtest/gtest.h>

/** The emulated microphone with the identifiers of the build. */
inline KestrolaTestbed::Options kestrolaIdentity()
{
    return { BuildConstants::productName, BuildConstants::manufacturerName, BuildConstants::usbVendorId, BuildConstants::usbProductId };
}

/** A test with the emulated Kestrola's testbed; the device is not plugged in yet. */
class EmulatedKestrolaTest : public testing::Test
{
protected:
    explicit EmulatedKestrolaTest (KestrolaTestbed::Options options = kestrolaIdentity())
        : testbed (KESTROLA_ALSA_PLUGIN, options)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE (KestrolaTestbed::isPreloaded()) << "the Linux backend tests run under umockdev-wrapper";
    }

    KestrolaTestbed testbed;
};

/** The device code's view of the message thread, for listeners that must not run on it. */
inline bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}
