#pragma once
// A random source that answers a script: each random(n) takes the next scripted value (taken modulo n,
// 0 for n <= 0); when the script is used up it starts again. seed() is recorded. Install it for a test
// with ScopedRandomSource.
#include "port/Random.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace testsupport {

class ScriptedRandom final : public port::RandomSource {
public:
    explicit ScriptedRandom(std::vector<int> script = {0}) : script_(std::move(script)) {}

    int random(int n) override
    {
        std::lock_guard lock(mutex_);
        requests.push_back(n);
        if (n <= 0 || script_.empty())
            return 0;
        const int v = script_[next_++ % script_.size()];
        return ((v % n) + n) % n;
    }
    void seed(std::uint32_t s) override
    {
        std::lock_guard lock(mutex_);
        seeds.push_back(s);
    }
    void setScript(std::vector<int> script)
    {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
        next_ = 0;
    }

    std::vector<int> requests;        // every n asked for
    std::vector<std::uint32_t> seeds; // every seed set

private:
    std::mutex mutex_;
    std::vector<int> script_;
    std::size_t next_ = 0;
};

// Installs a source for one scope and restores the previous one.
class ScopedRandomSource {
public:
    explicit ScopedRandomSource(port::RandomSource& source) : previous_(port::setRandomSource(&source)) {}
    ~ScopedRandomSource() { port::setRandomSource(previous_); }
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

private:
    port::RandomSource* previous_;
};

} // namespace testsupport
