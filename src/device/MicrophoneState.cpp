#include "device/MicrophoneState.h"

#include "device/Microphones.h"
#include "platform/Platform.h"

#include <algorithm>

MicrophoneStatus microphoneStatus()
{
    // The panel never switches to another microphone by itself: with the one it shows gone and
    // another still there, "no microphone" would be wrong, and the user may not know why the
    // panel stays blank.
    const auto followed = followedMicrophone();
    const auto attached = attachedMicrophones();

    if (followed.has_value() && ! attached.empty()
        && std::none_of (attached.begin(), attached.end(), [&] (const AttachedMicrophone& m) { return m.identity == *followed; }))
        return MicrophoneStatus::chosenNotConnected;

    return Platform::microphoneStatus();
}
