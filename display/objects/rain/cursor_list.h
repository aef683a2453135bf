// NCCursorList: a doubly linked list of item pointers with one cursor that walks it. The list
// owns its nodes, never the items: whoever appends an item frees it. The cursor index counts
// from the head (-1: no cursor). Removed nodes are kept for the next appends.
#pragma once

#include <cstdint>

#include "display/objects/rain/slab_pool.h"

namespace kve {

template <typename Item>
class NCCursorList {
 public:
  struct Node {
    Node* prev;
    Node* next;
    Item* item;
  };

  NCCursorList() = default;
  NCCursorList(const NCCursorList&) = delete;
  NCCursorList& operator=(const NCCursorList&) = delete;
  ~NCCursorList() { Clear(); }

  // Links a new node at the tail; the cursor moves to it.
  void Append(Item* item) {
    Node* node = nodes_.New();
    InitNode(node);
    SetNodeItem(node, item);
    if (tail_ == nullptr) {
      head_ = node;
    } else {
      InsertNodeAfter(tail_, node);
    }
    tail_ = node;
    cursor_ = node;
    index_ = count_;
    ++count_;
  }
  Node* MoveFirst() {
    cursor_ = head_;
    index_ = head_ != nullptr ? 0 : -1;
    return cursor_;
  }
  // Null at the end, the cursor kept.
  Node* MoveNext() {
    Node* next = cursor_ != nullptr ? NextNode(cursor_) : nullptr;
    if (next == nullptr) return nullptr;
    cursor_ = next;
    ++index_;
    return cursor_;
  }
  Node* GetCurrent() const { return cursor_; }
  // Frees the cursor's node; the cursor goes to the next node (after the tail: the new tail).
  // The new count, -1 without a cursor.
  std::int32_t RemoveCurrent() {
    if (cursor_ == nullptr) return -1;
    if (cursor_ == head_) return RemoveHead();
    if (cursor_ == tail_) return RemoveTail();
    Node* next = NextNode(cursor_);
    UnlinkNode(cursor_);
    nodes_.Delete(cursor_);
    cursor_ = next;
    return --count_;
  }
  // The cursor goes to the new head (index 0).
  std::int32_t RemoveHead() {
    if (head_ == nullptr) return -1;
    Node* old = head_;
    head_ = NextNode(old);
    if (head_ == nullptr) tail_ = nullptr;
    UnlinkNode(old);
    nodes_.Delete(old);
    --count_;
    cursor_ = head_;
    index_ = head_ != nullptr ? 0 : -1;
    return count_;
  }
  // The cursor goes to the new tail (index count - 1).
  std::int32_t RemoveTail() {
    if (tail_ == nullptr) return -1;
    Node* old = tail_;
    tail_ = PrevNode(old);
    if (tail_ == nullptr) head_ = nullptr;
    UnlinkNode(old);
    nodes_.Delete(old);
    --count_;
    cursor_ = tail_;
    index_ = count_ - 1;
    return count_;
  }
  void Clear() {
    Node* node = head_;
    while (node != nullptr) {
      Node* next = NextNode(node);
      nodes_.Delete(node);
      node = next;
    }
    head_ = tail_ = cursor_ = nullptr;
    index_ = -1;
    count_ = 0;
  }

  std::int32_t count() const { return count_; }
  std::int32_t cursor_index() const { return index_; }
  Node* head() const { return head_; }
  Node* tail() const { return tail_; }

  // The plain node steps beneath the operations above.
  static void InitNode(Node* node) { *node = Node{nullptr, nullptr, nullptr}; }
  static void InsertNodeAfter(Node* at, Node* node) {
    node->prev = at;
    node->next = at->next;
    if (at->next != nullptr) at->next->prev = node;
    at->next = node;
  }
  static void UnlinkNode(Node* node) {
    if (node->prev != nullptr) node->prev->next = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    ClearNodeLinks(node);
  }
  static void ClearNodeLinks(Node* node) { node->prev = node->next = nullptr; }
  static Item* SetNodeItem(Node* node, Item* item) {
    Item* old = node->item;
    node->item = item;
    return old;
  }
  static Node* NextNode(const Node* node) { return node->next; }
  static Node* PrevNode(const Node* node) { return node->prev; }

 private:
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* cursor_ = nullptr;
  std::int32_t index_ = -1;
  std::int32_t count_ = 0;
  SlabPool<Node> nodes_;
};

}  // namespace kve
