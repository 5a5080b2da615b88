#pragma once

#include "platform/SharedLibrary.h"

#include <pipewire/pipewire.h>

/** libpipewire, for the sample rate and the level meters where PipeWire runs. Opened the first
    time the program talks to PipeWire, so that the panel starts without it and runs where it is
    not installed (as where PipeWire does not run). */
struct PipeWireLibrary
{
    #define KESTROLA_LIBPIPEWIRE_FUNCTIONS(X) \
        X (pw_context_connect) \
        X (pw_context_destroy) \
        X (pw_context_get_data_loop) \
        X (pw_context_new) \
        X (pw_core_disconnect) \
        X (pw_data_loop_get_loop) \
        X (pw_init) \
        X (pw_properties_new) \
        X (pw_properties_set) \
        X (pw_proxy_destroy) \
        X (pw_stream_add_listener) \
        X (pw_stream_connect) \
        X (pw_stream_dequeue_buffer) \
        X (pw_stream_destroy) \
        X (pw_stream_new) \
        X (pw_stream_queue_buffer) \
        X (pw_thread_loop_destroy) \
        X (pw_thread_loop_get_loop) \
        X (pw_thread_loop_get_time) \
        X (pw_thread_loop_lock) \
        X (pw_thread_loop_new) \
        X (pw_thread_loop_signal) \
        X (pw_thread_loop_start) \
        X (pw_thread_loop_stop) \
        X (pw_thread_loop_timed_wait_full) \
        X (pw_thread_loop_unlock)

    KESTROLA_SHARED_LIBRARY_FUNCTIONS (KESTROLA_LIBPIPEWIRE_FUNCTIONS)

    /** The functions, or nullptr when the library is not installed or lacks one. */
    static const PipeWireLibrary* get()     { return SharedLibrary<PipeWireLibrary>::open ("libpipewire-0.3.so.0"); }
};

#undef KESTROLA_LIBPIPEWIRE_FUNCTIONS

/** The library's functions; only where PipeWireLibrary::get() has found them. */
inline const PipeWireLibrary& libpipewire()    { return *PipeWireLibrary::get(); }
