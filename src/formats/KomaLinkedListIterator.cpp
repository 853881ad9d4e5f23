/*
 * Holds the record due next, keeping it alive between calls; past the end, next() returns null.
 */
#include "formats/KomaLinkedListIterator.h"

#include "formats/KomaLinkedList.h"

namespace paxu {

KomaLinkedListIterator::KomaLinkedListIterator(const KomaLinkedList& list) : _current(list.first) {}

KomaDataPtr KomaLinkedListIterator::next() {
  KomaDataPtr handedOut = std::move(_current);
  if (handedOut) _current = handedOut->next;
  return handedOut;
}

}  // namespace paxu
