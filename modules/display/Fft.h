// Fft: an in-place radix-2 complex FFT of a fixed power-of-two size, with
// its bit-reversal and twiddle tables made once at construction.
//
// Forward transform X[k] = sum x[n] e^(-2 pi i k n / N), unscaled. The
// analysers use it on real input (imaginary part zero).
//
// Real-time: construction allocates; Forward neither allocates nor locks.
#pragma once

#include <vector>

namespace tw {

class Fft {
public:
  explicit Fft(int order);  // N = 2^order
  int Size() const { return m_size; }
  void Forward(float* re, float* im) const;

private:
  int m_size;
  std::vector<int> m_bit_reverse;
  std::vector<double> m_cos, m_sin;  // e^(-2 pi i k / N), k < N / 2
};

}  // namespace tw
