#pragma once
// The random draws of a test data run. Every generator and input source of a run takes its draws
// from the engine's one TRandomSource, each draw a number from 0 to 32767, so a run can be
// replayed: the engine seeds the source once per run (from the time in seconds), and a test puts
// in a source of its own that ignores the seed and gives a fixed sequence.
//
// A source is used by one run on one thread at a time; it holds no lock.
#include <QtGlobal>

constexpr int RandomDrawLimit = 32768; // draws lie in 0 .. RandomDrawLimit - 1

class TRandomSource {
public:
  virtual ~TRandomSource() = default;
  virtual void seed(quint32 value) = 0;
  virtual int next() = 0;
};

// The default source: a linear congruential generator whose draws are bits 16 to 30 of its state.
class TSeededRandom final : public TRandomSource {
public:
  explicit TSeededRandom(quint32 value = 1) : state(value) {}
  void seed(quint32 value) override { state = value; }
  int next() override {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7fffu);
  }

private:
  quint32 state;
};
