#pragma once

#include <alsa/asoundlib.h>

#include <memory>

/** Owners for alsa-lib's objects, each freed by its own function when its owner lets go. */
namespace AlsaOwners
{
    template <auto release>
    struct Releaser
    {
        template <typename Object>
        void operator() (Object* object) const noexcept
        {
            release (object);
        }
    };

    using Ctl      = std::unique_ptr<snd_ctl_t, Releaser<&snd_ctl_close>>;
    using ElemId   = std::unique_ptr<snd_ctl_elem_id_t, Releaser<&snd_ctl_elem_id_free>>;
    using ElemList = std::unique_ptr<snd_ctl_elem_list_t, Releaser<&snd_ctl_elem_list_free>>;

    /** A fresh element id, or null when there was no memory for it. */
    inline ElemId newElemId()
    {
        snd_ctl_elem_id_t* id = nullptr;
        snd_ctl_elem_id_malloc (&id);
        return ElemId (id);
    }

    /** Opens the control interface of a device ("hw:0"); null when it cannot be opened. */
    inline Ctl openCtl (const char* device, int mode)
    {
        snd_ctl_t* ctl = nullptr;
        return snd_ctl_open (&ctl, device, mode) < 0 ? Ctl() : Ctl (ctl);
    }
}
