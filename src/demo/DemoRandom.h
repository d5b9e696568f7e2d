// The demo agenda's random source. The engine is std::mt19937_64, whose output the standard fixes;
// the bounded helpers here are our own, because the library's distributions differ between
// standard libraries and the demo must be the same everywhere for a seed.
#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace solvenda {

class DemoRandom
{
public:
    // A stream of its own for each (seed, stream) pair, so parts of the demo do not shift when
    // another part draws more or fewer numbers.
    DemoRandom(std::uint64_t seed, std::uint64_t stream);

    std::uint64_t Next() { return m_engine(); }
    // Uniform in [0, n); 0 when n is 0.
    std::uint64_t Below(std::uint64_t n);
    // Uniform in [low, high]; low when high < low.
    int Between(int low, int high);
    // True with the given chance in percent (0 to 100).
    bool Percent(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }
    // An index into weights, chosen in proportion to them; 0 when all are 0.
    std::size_t Weighted(std::span<const int> weights);

    template <typename T> const T& Pick(std::span<const T> items)
    {
        return items[static_cast<std::size_t>(Below(items.size()))];
    }

private:
    std::mt19937_64 m_engine;
};

} // namespace solvenda
