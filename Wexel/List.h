// An array-backed doubly linked list whose handles (ListId) are node indices
// that stay valid until the item is erased, across any growth of the block.
// Ids are handed out deterministically: two Lists that see the same pushes
// and erases hand out the same ids, which the tableau relies on.
#pragma once

#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

using ListId = int;

template <typename T>
class List {
  static_assert(std::is_trivially_copyable<T>::value,
                "List moves its items bitwise when it grows");

 public:
  List() { Reset(); }
  ~List() { Release(); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  ListId push_back(const T& item) {
    if (first_free_ == 0) Grow();
    ListId id = first_free_;
    first_free_ = nodes_[id].next;
    Node& head = nodes_[0];
    nodes_[id].prev = head.prev;
    nodes_[id].next = 0;
    nodes_[head.prev].next = id;
    nodes_[0].prev = id;
    new (&nodes_[id].item) T(item);
    ++count_;
    return id;
  }

  void erase(ListId id) {
    Node& node = nodes_[id];
    nodes_[node.next].prev = node.prev;
    nodes_[node.prev].next = node.next;
    node.item.~T();
    node.next = first_free_;
    first_free_ = id;
    --count_;
  }

  T& operator[](ListId id) { return nodes_[id].item; }
  const T& operator[](ListId id) const { return nodes_[id].item; }

  int size() const { return count_; }

  // Walking by id: for (ListId i = l.first(); i != 0; i = l.next(i)).
  ListId first() const { return nodes_[0].next; }
  ListId last() const { return nodes_[0].prev; }
  ListId next(ListId id) const { return nodes_[id].next; }
  ListId prev(ListId id) const { return nodes_[id].prev; }

  void clear() {
    Release();
    Reset();
  }

  class const_iterator {
   public:
    const_iterator(const List* list, ListId id) : list_(list), id_(id) {}
    const T& operator*() const { return (*list_)[id_]; }
    const_iterator& operator++() {
      id_ = list_->next(id_);
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return id_ != o.id_; }
    ListId id() const { return id_; }

   private:
    const List* list_;
    ListId id_;
  };
  const_iterator begin() const { return const_iterator(this, first()); }
  const_iterator end() const { return const_iterator(this, 0); }

 private:
  struct Node {
    T item;
    ListId prev;
    ListId next;
  };

  void Reset() {
    nodes_ = static_cast<Node*>(malloc(sizeof(Node)));
    if (!nodes_) throw std::bad_alloc();
    nodes_[0].prev = nodes_[0].next = 0;
    first_free_ = 0;
    count_ = 0;
  }

  void Release() {
    for (ListId id = first(); id != 0; id = next(id)) nodes_[id].item.~T();
    free(nodes_);
    nodes_ = nullptr;
  }

  // Only called with no free node, so every node but the head is live and
  // the capacity equals the count.
  void Grow() {
    int capacity = count_ < 1 ? 10 : 2 * count_;
    Node* grown = static_cast<Node*>(realloc(static_cast<void*>(nodes_), sizeof(Node) * (capacity + 1)));
    if (!grown) throw std::bad_alloc();
    nodes_ = grown;
    for (int id = count_ + 1; id <= capacity; ++id) nodes_[id].next = id < capacity ? id + 1 : 0;
    first_free_ = count_ + 1;
  }

  Node* nodes_ = nullptr;
  ListId first_free_ = 0;
  int count_ = 0;
};
