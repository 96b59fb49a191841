/*
 * Wraps a kissfft real-input plan. The constructor allocates it once for an even, nonzero length
 * and throws otherwise. transform checks the buffer sizes and then runs the plan straight into the
 * caller's complex bins.
 */
#include "music/real_fft.h"

#include "error.h"

#include <kiss_fftr.h>

#include <string>

namespace vantorel {

struct RealFft::Plan {
    kiss_fftr_cfg config = nullptr;
    ~Plan() { kiss_fftr_free(config); }
};

static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>), "kissfft's complex is two floats");

RealFft::RealFft(std::size_t length) : length_(length), plan_(std::make_unique<Plan>()) {
    // kiss_fftr needs an even length. Odd or zero lengths leave config null, so the check below
    // throws for them just as for a failed allocation.
    if (length % 2 == 0 && length > 0) {
        plan_->config = kiss_fftr_alloc(static_cast<int>(length), 0, nullptr, nullptr);
    }
    if (!plan_->config) {
        throw Error("Cannot make an FFT of " + std::to_string(length) + " points");
    }
}

RealFft::~RealFft() = default;

void RealFft::transform(std::span<const float> input, std::span<std::complex<float>> bins) const {
    if (input.size() != length_ || bins.size() != length_ / 2 + 1) {
        throw Error("RealFft: wrong buffer sizes");
    }
    // std::complex<float> is laid out as an array of two floats, as kiss_fft_cpx is.
    kiss_fftr(plan_->config, input.data(), reinterpret_cast<kiss_fft_cpx*>(bins.data()));
}

} // namespace vantorel
