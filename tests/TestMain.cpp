#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/XErrors.h"

// One framework initialiser for the whole test process: creating and destroying it per test
// is a known source of crashes.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    TestSupport::ignoreXErrorsAsTheApplicationDoes();
    return RUN_ALL_TESTS();
}
