#pragma once
#include "formats/IIterator.h"
#include "formats/KomaData.h"

namespace paxu {

class KomaLinkedList;

// Moves on at the moment it hands a record out, so the caller may push that record into
// another list (rewriting its links) without disturbing the walk.
class KomaLinkedListIterator : public IIterator<KomaDataPtr> {
 public:
  explicit KomaLinkedListIterator(const KomaLinkedList& list);
  bool hasNext() const override { return _current != nullptr; }
  KomaDataPtr next() override;

 private:
  KomaDataPtr _current;
};

}  // namespace paxu
