#pragma once

#include "platform/LevelMeters.h"

#include <vector>

/** Level meters that measure through the first of several ways that opens, tried in order each
    time the meters open: a way that comes to work while they are closed (a sound server started
    later) is taken at the next opening. While open, everything goes to the way that opened. */
class FallbackLevelMeters final : public LevelMeters
{
public:
    /** The ways in order of preference; they must outlive this object. */
    explicit FallbackLevelMeters (std::vector<LevelMeters*> waysInOrder) : ways (std::move (waysInOrder)) {}

    ~FallbackLevelMeters() override   { closeMeters(); }

    FallbackLevelMeters (const FallbackLevelMeters&) = delete;
    FallbackLevelMeters& operator= (const FallbackLevelMeters&) = delete;

    bool openMeters (AudioObjectID input, AudioObjectID output) override
    {
        if (opened != nullptr)
            return true;

        for (auto* way : ways)
        {
            if (way->openMeters (input, output))
            {
                opened = way;
                return true;
            }
        }

        return false;
    }

    void closeMeters() override
    {
        if (opened != nullptr)
            opened->closeMeters();

        opened = nullptr;
    }

    MeterPeaks takePeaks() override
    {
        return opened != nullptr ? opened->takePeaks() : MeterPeaks {};
    }

private:
    const std::vector<LevelMeters*> ways;
    LevelMeters* opened = nullptr;
};
