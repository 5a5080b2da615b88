/*
 * Answers an encoded request on behalf of the running panel. The text is decoded, checked against
 * its deadline, handed to answerRequest through an adapter over MainComponent, and the answer is
 * encoded again.
 */
#include "app/PanelRequests.h"

#include "app/RequestServing.h"
#include "device/DeviceControls.h"
#include "panel/MainComponent.h"

namespace
{
    // Holds only a reference to the panel, so it must not outlive it; answerWithPanel makes one on
    // the stack for each request.
    class PanelTarget final : public RequestTarget
    {
    public:
        explicit PanelTarget (MainComponent& p) : panel (p) {}

        bool isReady() override                                             { return panel.isShowingMicrophone() && DeviceControls::bothSidesFound(); }
        juce::String nameOf (const AttachedMicrophone& microphone) override { return panel.microphoneName (microphone); }
        std::optional<int> monitoringLevel() override                       { return panel.monitoringLevelShown(); }
        ChangesNotTaken apply (const MicrophoneChanges& changes) override   { return panel.applyRequestedChanges (changes); }

    private:
        MainComponent& panel;
    };
}

std::optional<juce::String> answerWithPanel (MainComponent& panel, const juce::String& requestText)
{
    const auto request = RequestWire::decodeRequest (requestText);

    // Unreadable text still gets an answer, unlike a late request, which gets none.
    if (! request.has_value())
        return RequestWire::encode (RequestAnswer { RequestAnswer::badRequest, {}, "kestrola: the running panel could not read the request.\n" });

    // Taken up after its sender gave up (the panel was held up): its sender said it was not made.
    if (request->expiresAtMs.has_value() && RequestWire::monotonicNowMs() > *request->expiresAtMs)
        return std::nullopt;

    PanelTarget target (panel);
    auto answer = answerRequest (*request, target);

    // Asked only when no microphone was found; for other statuses the flag stays as answerRequest
    // left it.
    if (answer.status == RequestAnswer::noMicrophone)
        answer.microphoneComing = isMicrophoneComing();

    return RequestWire::encode (answer);
}
