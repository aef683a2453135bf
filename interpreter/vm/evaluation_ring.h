// The evaluation stack as the dispatch loop holds it while it runs a thread: the thread's ring of
// words with the index kept in a register. A ring whose capacity is a power of two wraps with a
// mask; any other capacity (0 included, which pushes nothing and pops 0) wraps exactly as
// CThread::Push and CThread::Pop do, so the two forms behave alike on every capacity.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kve {

class MaskedEvaluationRing {
 public:
  static bool Fits(std::uint32_t capacity) {
    return capacity != 0 && (capacity & (capacity - 1)) == 0;
  }
  MaskedEvaluationRing(std::uint32_t* words, std::uint32_t capacity, std::uint32_t index)
      : words_(words), mask_(capacity - 1), index_(index) {}

  void Push(std::uint32_t value) {
    words_[index_] = value;
    index_ = (index_ + 1) & mask_;
  }
  std::uint32_t Pop() {
    index_ = (index_ - 1) & mask_;
    return words_[index_];
  }
  // A push of the value followed at once by a pop: the value, and the word it leaves behind.
  std::uint32_t Transit(std::uint32_t value) {
    words_[index_] = value;
    return value;
  }
  std::uint32_t index() const { return static_cast<std::uint32_t>(index_); }
  void set_index(std::uint32_t index) { index_ = index; }

 private:
  // Machine words, so that indexing needs no widening.
  std::uint32_t* words_;
  std::size_t mask_;
  std::size_t index_;
};

class WrappedEvaluationRing {
 public:
  WrappedEvaluationRing(std::uint32_t* words, std::uint32_t capacity, std::uint32_t index)
      : words_(words), capacity_(capacity), index_(index) {}

  void Push(std::uint32_t value) {
    if (capacity_ == 0) return;
    words_[index_] = value;
    index_ = index_ + 1 == capacity_ ? 0 : index_ + 1;
  }
  std::uint32_t Pop() {
    if (capacity_ == 0) return 0;
    index_ = (index_ == 0 ? capacity_ : index_) - 1;
    return words_[index_];
  }
  std::uint32_t Transit(std::uint32_t value) {
    if (capacity_ == 0) return 0;
    words_[index_] = value;
    return value;
  }
  std::uint32_t index() const { return index_; }
  void set_index(std::uint32_t index) { index_ = index; }

 private:
  std::uint32_t* words_;
  std::uint32_t capacity_;
  std::uint32_t index_;
};

}  // namespace kve
