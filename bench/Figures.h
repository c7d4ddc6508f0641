#pragma once

#include <vector>

// The figures every benchmark prints of its rounds.
namespace bench {

// The middle value; of an even count, the mean of the two middle ones.
double Median(std::vector<double> values);
double Min(const std::vector<double>& values);
double Max(const std::vector<double>& values);

} // namespace bench
