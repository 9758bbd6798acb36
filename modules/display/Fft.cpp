/*
 * Computes a Fourier transform in place: the constructor prepares the tables, and Forward reorders
 * the input by them and then merges blocks of doubling length.
 */
#include "modules/display/Fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tw {

Fft::Fft(int order) : m_size(1 << order), m_bit_reverse(static_cast<size_t>(m_size)) {
  for (int i = 0; i < m_size; ++i) {
    int r = 0;
    // Mirrors the low order bits: with order 3, index 3 (011) gives 6 (110).
    for (int b = 0; b < order; ++b)
      if (i & (1 << b)) r |= 1 << (order - 1 - b);
    m_bit_reverse[static_cast<size_t>(i)] = r;
  }
  for (int k = 0; k < m_size / 2; ++k) {
    const double a = 2.0 * std::numbers::pi * k / m_size;
    m_cos.push_back(std::cos(a));
    m_sin.push_back(-std::sin(a));
  }
}

void Fft::Forward(float* re, float* im) const {
  for (int i = 0; i < m_size; ++i) {
    const int j = m_bit_reverse[static_cast<size_t>(i)];
    // Swaps a pair once; without the test the second visit would undo it.
    if (j > i) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (int len = 2; len <= m_size; len <<= 1) {
    // The table is made for the full size, so shorter blocks skip through it: size 8 with len 4
    // uses entries 0 and 2.
    const int half = len / 2, step = m_size / len;
    for (int start = 0; start < m_size; start += len) {
      for (int k = 0; k < half; ++k) {
        const double wr = m_cos[static_cast<size_t>(k * step)], wi = m_sin[static_cast<size_t>(k * step)];
        const int a = start + k, b = a + half;
        const double tr = wr * re[b] - wi * im[b];
        const double ti = wr * im[b] + wi * re[b];
        // Element b is written first, as both results need the old value of a.
        re[b] = static_cast<float>(re[a] - tr);
        im[b] = static_cast<float>(im[a] - ti);
        re[a] = static_cast<float>(re[a] + tr);
        im[a] = static_cast<float>(im[a] + ti);
      }
    }
  }
}

}  // namespace tw
