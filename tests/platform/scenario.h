#pragma once
// Drives a window through steps from inside its render callback, so the
// platform loop keeps running while the test acts and waits: each step acts
// once and then waits (with a generous limit) until its condition holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

struct Scenario
{
    struct Step
    {
        std::string what;
        std::function<void()> act;
        std::function<bool()> done;
    };

    std::vector<Step> steps;
    size_t current = 0;
    bool acted = false;
    uint64_t deadline = 0;
    bool failed = false;

    void Add(std::string what, std::function<void()> act, std::function<bool()> done)
    {
        steps.push_back({std::move(what), std::move(act), std::move(done)});
    }

    // Called once per frame; true when the scenario has ended.
    bool Run()
    {
        while (current < steps.size())
        {
            Step& s = steps[current];
            if (!acted)
            {
                if (s.act)
                    s.act();
                acted = true;
                deadline = vrnGetTime() + 30000000;
            }
            if (!s.done || s.done())
            {
                current++;
                acted = false;
                continue;
            }
            if (vrnGetTime() > deadline)
            {
                ADD_FAILURE() << "timed out waiting for: " << s.what;
                failed = true;
                current = steps.size();
            }
            return current >= steps.size();
        }
        return true;
    }
};
