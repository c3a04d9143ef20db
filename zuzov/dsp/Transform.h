#pragma once

#include <vector>

namespace zuzov
{

/** A radix-2 discrete Fourier transform of a fixed power-of-two length, in place and unscaled, with the kernel
    e^(-2 pi i k n / N). The tables are built once; forward allocates nothing. */
class Transform
{
public:
    explicit Transform (int length);

    int size() const { return n; }

    /** Transforms re + i im (each `size` entries) in place. */
    void forward (double* re, double* im) const;

private:
    int n;
    std::vector<int> bitReversed;
    std::vector<double> cosines, sines;
};

} // namespace zuzov
