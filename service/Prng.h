#pragma once

#include <cstdint>
#include <vector>

// Deterministic generator (splitmix64) so that the same seed gives the same demo school on every
// machine; the standard distributions are not portable across library implementations.
class Prng final
{
public:
    explicit Prng(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [low, high], both included.
    long long range(long long low, long long high)
    {
        if (high <= low)
            return low;
        const std::uint64_t span = std::uint64_t(high - low) + 1;
        return low + (long long)(next() % span);
    }

    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

    bool chance(double probability) { return unit() < probability; }

    template <typename T> const T& pick(const std::vector<T>& items)
    {
        return items[std::size_t(range(0, (long long)items.size() - 1))];
    }

private:
    std::uint64_t m_state;
};
