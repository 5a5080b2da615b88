#pragma once

#include <juce_core/juce_core.h>

/** Whether the path names a folder that only this user can reach: a real folder, not a link to
    one, owned by the user, with no access for anyone else (mode 0700). Its contents are then
    the user's own: nobody else can have put a link or a socket in it. */
bool isPrivateFolder (const juce::File& folder);

/** A folder only this user can use, for the program's sockets, locks and links: the runtime
    directory when it is private (as the XDG base directory rules require; `su` and `sudo` can
    leave another user's in the environment), else "kestrola-UID" in $TMPDIR (else /tmp), made
    and checked here. None when neither is private: another user may have made that folder
    first. */
juce::File privateRuntimeFolder();
