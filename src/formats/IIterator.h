#pragma once
// A forward walk over a collection.
namespace paxu {

template <class T>
class IIterator {
 public:
  virtual ~IIterator() = default;
  virtual bool hasNext() const = 0;
  // The element the walk stands on, or a null value once the walk is over.
  virtual T next() = 0;
};

}  // namespace paxu
