#include "rework/audio_analysis/fft_plans.h"

#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include <fftw3.h>

namespace velto::audio {

namespace {

std::mutex& planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

// 2π as the 32-bit float the window's formula uses.
constexpr float kTwoPi = 6.2831855F;

std::vector<float> hann_window(std::size_t n) {
  std::vector<float> w(n);
  const float d = n > 1 ? static_cast<float>(n - 1) : 1.0F;
  for (std::size_t j = 0; j < n; ++j) {
    w[j] = 0.5F - 0.5F * std::cos(kTwoPi * static_cast<float>(j) / d);
  }
  return w;
}

}  // namespace

struct FftPlan::Impl {
  fftwf_plan plan = nullptr;
  std::vector<float> hann;
};

FftPlan::FftPlan(std::unique_ptr<Impl> impl, std::size_t length) : impl_(std::move(impl)), length_(length) {}

FftPlan::~FftPlan() {
  std::lock_guard lock(planner_mutex());
  fftwf_destroy_plan(impl_->plan);
}

std::span<const float> FftPlan::hann() const { return impl_->hann; }

void FftPlan::forward(float* in, std::complex<float>* out) const {
  fftwf_execute_dft_r2c(impl_->plan, in, reinterpret_cast<fftwf_complex*>(out));
}

std::shared_ptr<const FftPlan> FftPlan::for_length(std::size_t length) {
  // Lengths are codec frame sizes: a handful per file. Plans nobody holds are dropped once the
  // cache grows past this many, so odd lengths (a file's short last frame) do not pile up.
  constexpr std::size_t kKeptLengths = 64;
  static std::mutex cache_mutex;
  static std::map<std::size_t, std::shared_ptr<const FftPlan>> cache;
  {
    std::lock_guard lock(cache_mutex);
    if (auto found = cache.find(length); found != cache.end()) return found->second;
  }
  auto impl = std::make_unique<Impl>();
  impl->hann = hann_window(length);
  {
    // Planned on scratch buffers of FFTW's alignment; FftBuffers has the same alignment, so the
    // plan serves them through the new-array interface. FFTW_ESTIMATE leaves the buffers alone
    // and picks the same algorithm on every run.
    FftBuffers scratch;
    scratch.reserve(length);
    std::lock_guard lock(planner_mutex());
    impl->plan = fftwf_plan_dft_r2c_1d(static_cast<int>(length), scratch.real(),
                                       reinterpret_cast<fftwf_complex*>(scratch.bins()), FFTW_ESTIMATE);
  }
  if (impl->plan == nullptr) throw std::bad_alloc();
  std::shared_ptr<const FftPlan> made(new FftPlan(std::move(impl), length));
  std::lock_guard lock(cache_mutex);
  if (cache.size() >= kKeptLengths) {
    std::erase_if(cache, [](const auto& entry) { return entry.second.use_count() == 1; });
  }
  // Two threads that missed together both planned; the first insertion wins.
  return cache.emplace(length, std::move(made)).first->second;
}

FftBuffers::~FftBuffers() {
  fftwf_free(real_);
  fftwf_free(bins_);
}

const FftPlan& FftBuffers::plan(std::size_t length) {
  if (!plan_ || plan_->length() != length) plan_ = FftPlan::for_length(length);
  return *plan_;
}

void FftBuffers::reserve(std::size_t length) {
  if (length <= capacity_) return;
  fftwf_free(real_);
  fftwf_free(bins_);
  real_ = fftwf_alloc_real(length);
  bins_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(length / 2 + 1));
  if (real_ == nullptr || bins_ == nullptr) {
    fftwf_free(real_);
    fftwf_free(bins_);
    real_ = nullptr;
    bins_ = nullptr;
    capacity_ = 0;
    throw std::bad_alloc();
  }
  capacity_ = length;
}

}  // namespace velto::audio
