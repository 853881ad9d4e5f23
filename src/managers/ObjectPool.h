#pragma once
// Reusable display objects for overlays that redraw many small items. Free objects sit at the
// bottom of the pool, slots 0 to counter - 1; the pool only grows.
#include <cstddef>
#include <memory>
#include <vector>

namespace paxu {

template <class T>
class ObjectPool {
 public:
  using Ptr = std::shared_ptr<T>;

  ObjectPool(unsigned maxValue, unsigned growthValue)
      : MAX_VALUE(maxValue), GROWTH_VALUE(growthValue), counter(maxValue) {
    initialize();
  }
  virtual ~ObjectPool() = default;

  void initialize() {
    pool.assign(MAX_VALUE, nullptr);
    for (std::size_t i = counter; i-- > 0;) pool[i] = std::make_shared<T>();
  }

  Ptr getSprite() {
    if (counter == 0) grow();
    --counter;
    return pool[counter];
  }

  // The user clears what it reuses; the pool resets nothing.
  virtual void disposeSprite(Ptr object) {
    if (counter < pool.size())
      pool[counter] = std::move(object);
    else
      pool.push_back(std::move(object));
    ++counter;
  }

  const unsigned MAX_VALUE;
  const unsigned GROWTH_VALUE;
  unsigned counter;
  std::vector<Ptr> pool;

 private:
  void grow() {
    std::vector<Ptr> fresh;
    // A pool made with no growth still hands out one more object rather than none.
    const unsigned n = GROWTH_VALUE > 0 ? GROWTH_VALUE : 1;
    for (unsigned i = 0; i < n; ++i) fresh.push_back(std::make_shared<T>());
    pool.insert(pool.begin(), fresh.begin(), fresh.end());
    counter = n;
  }
};

}  // namespace paxu
