/*
 * Collects timings and reads percentiles by nearest rank from a sorted copy, so adding samples and
 * reading figures can be mixed in any order.
 */
#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <cmath>

// Median and percentiles of a sample of timings in milliseconds.
struct BenchStats
{
    QList<double> samples;

    void add(double ms) { samples.append(ms); }
    double percentile(double p) const
    {
        if (samples.isEmpty())
            return 0;
        QList<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        // Nearest rank: with 5 samples, p 50 gives ceil(2.5) - 1 = 2, the middle value. p 0 gives
        // -1, which the clamp below raises to 0, and p 100 gives the last value.
        const qsizetype index = std::min<qsizetype>(sorted.size() - 1, qsizetype(std::ceil(p / 100.0 * sorted.size())) - 1);
        return sorted.at(std::max<qsizetype>(0, index));
    }
    double median() const { return percentile(50); }
    double p95() const { return percentile(95); }
};
