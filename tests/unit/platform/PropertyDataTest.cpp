/*
 * Checks how a property value is copied into a caller's buffer, where one variable carries the
 * room in and the copied byte count out. A list may be cut to the room, but a single value that
 * does not fit is refused.
 */
#include "platform/PropertyData.h"

#include <gtest/gtest.h>

TEST (PropertyData, CopyOutFillsTheRoomGivenOrRefuses)
{
    struct Case
    {
        const char* what;
        PropertyData::Bytes value;
        bool isList;
        uint32_t room;
        OSStatus status;
        uint32_t copied;
    };

    // An empty list is what a backend reports for the devices once the last card has gone.
    const Case cases[] {
        { "empty list", {}, true, 8, kAudioHardwareNoError, 0 },
        { "list cut to the room", { 1, 2, 3, 4, 5, 6 }, true, 4, kAudioHardwareNoError, 4 },
        { "list with room to spare", { 1, 2 }, true, 8, kAudioHardwareNoError, 2 },
        { "value that fits", { 1, 2, 3, 4 }, false, 4, kAudioHardwareNoError, 4 },
        { "value too big for the room", { 1, 2, 3, 4 }, false, 2, kAudioHardwareBadPropertySizeError, 2 },
    };

    for (const auto& c : cases)
    {
        // No case holds 0xee, so an untouched byte can be told from a copied one. At most four
        // bytes are copied, which keeps buffer[c.copied] inside the eight.
        uint8_t buffer[8] { 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee };
        auto size = c.room;

        EXPECT_EQ (PropertyData::copyOut (c.value, c.isList, size, buffer), c.status) << c.what;
        EXPECT_EQ (size, c.copied) << c.what;

        if (c.status == kAudioHardwareNoError)
        {
            EXPECT_TRUE (std::equal (c.value.begin(), c.value.begin() + c.copied, buffer)) << c.what;
            EXPECT_EQ (buffer[c.copied], 0xee) << c.what << ": wrote past what it copied";
        }
    }
}

TEST (PropertyData, CopyOutNeedsABuffer)
{
    uint32_t size = 4;
    // The room would do for this value, so only the null pointer can cause the refusal.
    EXPECT_EQ (PropertyData::copyOut ({ 1, 2, 3, 4 }, false, size, nullptr), kAudioHardwareBadPropertySizeError);
}
