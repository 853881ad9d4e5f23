#include "formats/KomaLinkedList.h"

#include "formats/KomaLinkedListIterator.h"

namespace paxu {

void KomaLinkedList::push(const KomaDataPtr& data) {
  // A record moved in from another list may still point at its old neighbour; the new list
  // ends here.
  data->next = nullptr;
  if (last) {
    last->next = data;
    data->prev = last;
    last = data;
  } else {
    data->prev.reset();
    first = data;
    last = data;
  }
}

KomaDataPtr KomaLinkedList::shift() {
  KomaDataPtr head = first;
  if (!head) return nullptr;
  first = head->next;
  head->next = nullptr;
  if (first)
    first->prev.reset();
  else
    last = nullptr;
  return head;
}

std::unique_ptr<IIterator<KomaDataPtr>> KomaLinkedList::iterator() const {
  return std::make_unique<KomaLinkedListIterator>(*this);
}

std::size_t KomaLinkedList::size() const {
  std::size_t n = 0;
  for (const KomaData* d = first.get(); d; d = d->next.get()) ++n;
  return n;
}

}  // namespace paxu
