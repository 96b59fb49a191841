#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace vantorel {

// The discrete Fourier transform of real input of one fixed even length, through kissfft. The
// plan is made once; transforms allocate nothing.
class RealFft {
public:
    explicit RealFft(std::size_t length); // throws Error when the plan cannot be made
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t length() const { return length_; }
    // X[k] = sum over n of input[n] e^(-2 pi i k n / length), for k = 0 .. length / 2: `input`
    // holds length() values, `bins` length() / 2 + 1.
    void transform(std::span<const float> input, std::span<std::complex<float>> bins) const;

private:
    struct Plan;
    std::size_t length_;
    std::unique_ptr<Plan> plan_;
};

} // namespace vantorel
