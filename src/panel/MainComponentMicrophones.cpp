#include "panel/MainComponent.h"

#include "device/DeviceLookup.h"
#include "device/Microphones.h"
#include "device/RegisterDeviceCallBacks.h"
#include "panel/OwnedDialog.h"
#include "settings/SettingsOptions.h"

juce::String MainComponent::microphoneName (const AttachedMicrophone& microphone)
{
    const auto name = storedMicrophoneName (appProperties.getUserSettings(), microphone.identity);
    return name.isNotEmpty() ? name : defaultMicrophoneName (microphone.serial);
}

juce::PopupMenu MainComponent::microphoneMenu()
{
    juce::PopupMenu menu;
    const auto attached = attachedMicrophones();
    const auto shown = followedAttachedMicrophone();

    for (size_t i = 0; i < attached.size() && i < (size_t) maxMicrophonesInMenu; ++i)
        menu.addItem (firstMicrophoneMenuId + (int) i, microphoneName (attached[i]), true,
                      shown.has_value() && shown->identity == attached[i].identity);

    menu.addSeparator();
    menu.addItem (renameMicrophoneMenuId, juce::String::fromUTF8 ("Rename\xe2\x80\xa6"), shown.has_value());
    return menu;
}

bool MainComponent::showsMicrophoneMenu()
{
    // With one microphone the panel reads exactly as it did before there could be more.
    return attachedMicrophones().size() > 1;
}

void MainComponent::chooseMicrophoneFromMenu (int index)
{
    const auto attached = attachedMicrophones();

    if (index < 0 || (size_t) index >= attached.size())
        return;

    const auto identity = attached[(size_t) index].identity;

    // The user's choice is kept for the next start; a microphone shown for want of it is not.
    if (auto* settings = appProperties.getUserSettings())
    {
        settings->setValue (chosenMicrophoneKey, identity);
        settings->saveIfNeeded();
    }

    setPreferredMicrophone (identity);
    chooseMicrophone (identity, &mydeviceStruct);
    updateWindowTitle();
}

void MainComponent::renameShownMicrophone (const juce::String& name)
{
    const auto shown = followedAttachedMicrophone();
    auto* settings = appProperties.getUserSettings();

    if (! shown.has_value() || settings == nullptr)
        return;

    // A name is one line; an empty one gives the microphone its own name back.
    const auto line = name.upToFirstOccurrenceOf ("\n", false, false).removeCharacters ("\r\t").trim().substring (0, 64);

    // An empty name is kept rather than removed: a removed key would be looked up in the
    // settings common to all users, which may hold the name from before.
    settings->setValue (microphoneNameKey (shown->identity), line);

    settings->saveIfNeeded();
    updateWindowTitle();
    menuItemsChanged();
}

void MainComponent::askForMicrophoneName()
{
    const auto shown = followedAttachedMicrophone();

    if (! shown.has_value())
        return;

    auto* dialog = new juce::AlertWindow ("Rename Microphone", "A name for " + microphoneName (*shown) + ":", juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor ("name", microphoneName (*shown));

    // The dialog hands the keyboard to its first control when the window manager gives it the
    // focus, which without an order of their own is the Rename button: typed text went nowhere
    // until the field was clicked.
    dialog->getTextEditor ("name")->setExplicitFocusOrder (1);
    dialog->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->setComponentID ("renameMicrophone");
    markAsDialogOf (*dialog, *getTopLevelComponent());

    const juce::Component::SafePointer<MainComponent> panel (this);
    const auto identity = shown->identity;

    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([panel, dialog, identity] (int result)
    {
        const auto name = dialog->getTextEditorContents ("name");

        // The microphone named is the one asked about, even if another came to show meanwhile.
        if (result == 1 && panel != nullptr && followedMicrophone() == identity)
            panel->renameShownMicrophone (name);
    }), true);
}

void MainComponent::updateWindowTitle()
{
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();

    if (window == nullptr)
        return;

    if (windowTitle.isEmpty())
        windowTitle = window->getName();

    const auto attached = attachedMicrophones();
    const auto shown = followedAttachedMicrophone();
    auto title = windowTitle;

    if (attached.size() > 1 && shown.has_value())
        title << juce::String::fromUTF8 (" \xe2\x80\x94 ") << microphoneName (*shown);

    if (window->getName() != title)
        window->setName (title);
}
