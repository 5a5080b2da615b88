#include "panel/MainComponent.h"

void MainComponent::buttonClicked (juce::Button*) {}
void MainComponent::sliderValueChanged (juce::Slider*) {}
void MainComponent::actionListenerCallback (const juce::String&) {}
void MainComponent::timerCallback (int) {}
