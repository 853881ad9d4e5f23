/*
 * Lets callers walk a collection through an iterator that they own.
 */
#pragma once
#include <memory>

#include "formats/IIterator.h"

namespace paxu {

template <class T>
class ICollection {
 public:
  virtual ~ICollection() = default;
  virtual std::unique_ptr<IIterator<T>> iterator() const = 0;
};

}  // namespace paxu
