#pragma once

#include "platform/SharedLibrary.h"

#include <pulse/pulseaudio.h>

/** libpulse, for the level meters where PulseAudio runs instead of PipeWire. Opened the first time
    the meters try PulseAudio, so that the panel starts without it and runs where it is not
    installed (the meters then stay hidden there). */
struct PulseAudioLibrary
{
    #define KESTROLA_LIBPULSE_FUNCTIONS(X) \
        X (pa_channel_map_init_stereo) \
        X (pa_context_connect) \
        X (pa_context_disconnect) \
        X (pa_context_get_sink_info_by_index) \
        X (pa_context_get_sink_info_list) \
        X (pa_context_get_source_info_by_index) \
        X (pa_context_get_source_info_list) \
        X (pa_context_get_state) \
        X (pa_context_new_with_proplist) \
        X (pa_context_set_state_callback) \
        X (pa_context_set_subscribe_callback) \
        X (pa_context_subscribe) \
        X (pa_context_unref) \
        X (pa_frame_size) \
        X (pa_gettimeofday) \
        X (pa_operation_unref) \
        X (pa_proplist_free) \
        X (pa_proplist_gets) \
        X (pa_proplist_new) \
        X (pa_proplist_sets) \
        X (pa_stream_connect_record) \
        X (pa_stream_disconnect) \
        X (pa_stream_drop) \
        X (pa_stream_get_state) \
        X (pa_stream_new) \
        X (pa_stream_peek) \
        X (pa_stream_set_read_callback) \
        X (pa_stream_set_state_callback) \
        X (pa_stream_unref) \
        X (pa_threaded_mainloop_free) \
        X (pa_threaded_mainloop_get_api) \
        X (pa_threaded_mainloop_lock) \
        X (pa_threaded_mainloop_new) \
        X (pa_threaded_mainloop_signal) \
        X (pa_threaded_mainloop_start) \
        X (pa_threaded_mainloop_stop) \
        X (pa_threaded_mainloop_unlock) \
        X (pa_threaded_mainloop_wait) \
        X (pa_timeval_add)

    KESTROLA_SHARED_LIBRARY_FUNCTIONS (KESTROLA_LIBPULSE_FUNCTIONS)

    /** The functions, or nullptr when the library is not installed or lacks one. */
    static const PulseAudioLibrary* get()     { return SharedLibrary<PulseAudioLibrary>::open ("libpulse.so.0"); }
};

#undef KESTROLA_LIBPULSE_FUNCTIONS

/** The library's functions; only where PulseAudioLibrary::get() has found them. */
inline const PulseAudioLibrary& libpulse()    { return *PulseAudioLibrary::get(); }
