/*
 * Seeds a std::mt19937_64 from a mixed (seed, stream) pair and draws bounded values from it with
 * its own arithmetic. Between, Percent, Pick and Weighted all reduce to Below, which redraws the
 * few raw outputs that would bias a plain modulo.
 */
#include "demo/DemoRandom.h"

namespace solvenda {

namespace {

// SplitMix64: spreads neighbouring seeds over the engine's whole state.
std::uint64_t Mix(std::uint64_t value)
{
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

} // namespace

// The constant added to stream stops an equal seed and stream from cancelling in the XOR, because
// Mix never maps two different inputs to one output.
DemoRandom::DemoRandom(std::uint64_t seed, std::uint64_t stream)
    : m_engine(Mix(Mix(seed) ^ Mix(stream + 0x51ED2701ULL)))
{}

std::uint64_t DemoRandom::Below(std::uint64_t n)
{
    if (n == 0) {
        return 0;
    }
    // Values below (2^64 - n) mod n would make the low results more likely.
    const std::uint64_t threshold = (0 - n) % n;
    // For n = 3, 0 - n wraps to 2^64 - 3 and the threshold is 1, so only a raw 0 is redrawn.
    for (;;) {
        const std::uint64_t value = m_engine();
        if (value >= threshold) {
            return value % n;
        }
    }
}

int DemoRandom::Between(int low, int high)
{
    if (high <= low) {
        return low;
    }
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
    return static_cast<int>(low + static_cast<std::int64_t>(Below(span)));
}

std::size_t DemoRandom::Weighted(std::span<const int> weights)
{
    std::uint64_t total = 0;
    for (int weight : weights) {
        total += weight > 0 ? static_cast<std::uint64_t>(weight) : 0;
    }
    std::uint64_t point = Below(total);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const std::uint64_t weight = weights[i] > 0 ? static_cast<std::uint64_t>(weights[i]) : 0;
        if (point < weight) {
            return i;
        }
        point -= weight;
    }
    return 0;
}

} // namespace solvenda
