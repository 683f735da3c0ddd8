// Fitted local parameter sets. A fit routine keeps the set it fitted under a
// number (one set per calling procedure: a refit replaces that caller's
// set); the local property routines find the set again by that number. Each
// kind of set has a range of numbers of its own, so a number handed to a
// routine of another kind names no set there and the routine fails.
#pragma once
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace qvr {

// The first number of each kind of set.
constexpr long long kFirstVapourSet = 1;
constexpr long long kFirstLiquidSet = 100001;
constexpr long long kFirstFlash2Set = 200001;
constexpr long long kFirstFlash3Set = 1000001;

template <class Set>
class ParameterSets {
public:
    explicit ParameterSets(long long first) : m_first(first) {}

    // The set a number names, or false when it names none of this kind.
    bool Find(double number, Set& out) const {
        if (!std::isfinite(number) || number != std::floor(number) || number < static_cast<double>(m_first))
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        const double pos = number - static_cast<double>(m_first);
        if (pos >= static_cast<double>(m_sets.size())) return false;
        out = m_sets[static_cast<size_t>(pos)];
        return true;
    }

    // Keeps the caller's set and returns its number.
    double Keep(long long caller, Set&& set) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_byCaller.find(caller);
        size_t pos;
        if (it != m_byCaller.end()) {
            pos = it->second;
            m_sets[pos] = std::move(set);
        } else {
            pos = m_sets.size();
            m_sets.push_back(std::move(set));
            m_byCaller[caller] = pos;
        }
        return static_cast<double>(m_first) + static_cast<double>(pos);
    }

private:
    long long m_first;
    mutable std::mutex m_mutex;
    std::vector<Set> m_sets;
    std::map<long long, size_t> m_byCaller;
};

}  // namespace qvr
