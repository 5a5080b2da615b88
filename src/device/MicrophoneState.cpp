#include "device/MicrophoneState.h"

#include "platform/Platform.h"

MicrophoneStatus microphoneStatus()
{
    return Platform::microphoneStatus();
}
