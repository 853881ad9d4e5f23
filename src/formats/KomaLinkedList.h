#pragma once
// The panels of a page in reading order, chained through the records' own links.
#include <cstddef>
#include <memory>

#include "formats/ICollection.h"
#include "formats/KomaData.h"

namespace paxu {

class KomaLinkedList : public ICollection<KomaDataPtr> {
 public:
  KomaDataPtr first;
  KomaDataPtr last;

  void push(const KomaDataPtr& data);
  // Removes and returns the first record; null on an empty list.
  KomaDataPtr shift();
  std::unique_ptr<IIterator<KomaDataPtr>> iterator() const override;

  bool empty() const { return first == nullptr; }
  std::size_t size() const;
};

}  // namespace paxu
