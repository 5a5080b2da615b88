/*
 * Runs a table of command lines through isResetArgument: /default and /defaults count in lower,
 * upper or mixed case, while a leading space, a second word or a missing slash makes the answer
 * false.
 */
#include "app/ResetArgument.h"

#include <gtest/gtest.h>

TEST (ResetArgument, MatchesOnlyTheWholeCommandLine)
{
    struct Case { const char* commandLine; bool reset; };
    const Case cases[] {
        { "/default", true },
        { "/defaults", true },
        { "/DEFAULTS", true },
        { "/Default", true },
        { "", false },
        { "/default extra", false },
        { "/defaults /default", false },
        { "default", false },
        { "/defaultss", false },
        { " /default", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isResetArgument (c.commandLine), c.reset) << '"' << c.commandLine << '"';
}
