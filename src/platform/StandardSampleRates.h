#pragma once

#include <algorithm>
#include <array>

/** The sample rates audio hardware runs at, lowest first. */
inline constexpr std::array<double, 13> standardSampleRates { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0,
                                                              88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

/** Whether rate is one of the standard rates from lowest to highest Hz. */
constexpr bool isStandardSampleRate (double rate, double lowest = standardSampleRates.front(), double highest = standardSampleRates.back())
{
    return rate >= lowest && rate <= highest
        && std::find (standardSampleRates.begin(), standardSampleRates.end(), rate) != standardSampleRates.end();
}
