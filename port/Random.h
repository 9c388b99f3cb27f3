#pragma once
// The process-wide random source of the run-time library: random(n) gives 0..n-1 (0 for n <= 0),
// randomize() reseeds from the clock. One fixed engine (32-bit Mersenne Twister) with our own mapping
// (the top bits of a 32-bit draw scaled by n), so a seed gives the same numbers on every build.
// Tests install a scripted source (tests/support/ScriptedRandom.h) with setRandomSource().
#include "port/Clock.h"

#include <cstdint>
#include <random>

namespace port {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int random(int n) = 0;
    virtual void seed(std::uint32_t seed) = 0;
};

// The process-wide source: the installed one, else the built-in engine. Thread-safe.
RandomSource& randomSource();
// Installs a source (borrowed; nullptr restores the built-in engine). Answers the previous one.
RandomSource* setRandomSource(RandomSource* source);

int random(int n);
void randomSeed(std::uint32_t seed);
// Seeds from the wall clock (milliseconds of the day).
void randomize(const Clock& clock = systemClock());

// The built-in engine on its own (each instance independent).
class EngineRandom final : public RandomSource {
public:
    explicit EngineRandom(std::uint32_t seed = 0);
    int random(int n) override;
    void seed(std::uint32_t seed) override;

private:
    std::mt19937 engine_; // fully specified by the standard: the same numbers everywhere
};

} // namespace port
