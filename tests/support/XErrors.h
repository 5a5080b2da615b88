#pragma once

#include <dlfcn.h>

namespace TestSupport
{
    /** Lets X errors pass, as the framework's handler does in the application.

        Without a window manager some of the atoms the framework sets on a new window do not
        exist, and Xlib's default handler ends the process on the resulting error. The
        application installs the framework's handler, which ignores such errors; a test process
        is not an application, so it gets the same treatment here.
    */
    inline void ignoreXErrorsAsTheApplicationDoes()
    {
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY))
        {
            if (auto* setHandler = reinterpret_cast<SetErrorHandler> (::dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });

            // The library stays loaded: the framework opens the same one later.
        }
    }
}

