/*
 * Loads zlib at run time through SharedLibrary and checks that open gives either a usable set of
 * function pointers or a null pointer. Each struct names its functions to a finder together with
 * the pointer that belongs to each name.
 */
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace
{
    /** zlib's version function, from a library every machine here has. */
    struct ZlibFunctions
    {
        decltype (&::zlibVersion) zlibVersion = nullptr;

        template <typename Finder>
        void listFunctions (Finder& finder)     { finder.find ("zlibVersion", zlibVersion); }
    };

    /** The same library, asked for a function it does not have as well. */
    struct ZlibAndMore
    {
        decltype (&::zlibVersion) zlibVersion = nullptr;
        decltype (&::zlibVersion) notInZlib = nullptr;

        template <typename Finder>
        void listFunctions (Finder& finder)
        {
            finder.find ("zlibVersion", zlibVersion);
            finder.find ("kestrola_not_in_zlib", notInZlib);
        }
    };

    // A type of its own, so the absent library is asked for through a separate SharedLibrary
    // instantiation, apart from the one already opened on zlib.
    struct Missing : ZlibFunctions {};
}

TEST (SharedLibrary, GivesEveryFunctionOrNoneWhenTheLibraryOrAFunctionIsMissing)
{
    const auto* zlib = SharedLibrary<ZlibFunctions>::open ("libz.so.1");
    ASSERT_NE (zlib, nullptr);
    EXPECT_STREQ (zlib->zlibVersion(), ZLIB_VERSION) << "the function found is the library's";
    // Compares addresses: the second open must return the very same object.
    EXPECT_EQ (SharedLibrary<ZlibFunctions>::open ("libz.so.1"), zlib) << "opened once";

    EXPECT_EQ (SharedLibrary<ZlibAndMore>::open ("libz.so.1"), nullptr) << "a function missing";
    EXPECT_EQ (SharedLibrary<Missing>::open ("libkestrola-not-installed.so.0"), nullptr) << "the library missing";
}
