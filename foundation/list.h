#pragma once
// The engine's doubly linked list. The list owns its elements and holds the
// values inline; callers walk it with the cursor the list carries:
//
//   for (l.cursor = l.first; l.cursor; l.cursor = l.cursor->next) ...
//
// and drop elements during such a walk with DeleteAndGetNext. Positional
// access remembers the last element reached, so loops over increasing or
// decreasing indices cost one step per call.

template <class T>
struct CElement {
  T data;
  CElement* next;
  CElement* prev;
};

template <class T>
struct CList {
  CElement<T>* first = nullptr;
  CElement<T>* last = nullptr;
  CElement<T>* cursor = nullptr;
  int count = 0;
  int cached_index = -1;
  CElement<T>* cached_element = nullptr;

  CList() = default;
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;
  ~CList() { Free(); }

  // Appends a copy of the value.
  void Add(const T& value) { LinkLast(new CElement<T>{value, nullptr, nullptr}); }

  // Puts a copy of the value before the first element.
  void AddFirst(const T& value) {
    CElement<T>* e = new CElement<T>{value, first, nullptr};
    if (first) first->prev = e;
    else last = e;
    first = e;
    count++;
    cached_index = -1;
  }

  // Appends a default-constructed value and returns it.
  T* InsertLast() {
    CElement<T>* e = new CElement<T>{T(), nullptr, nullptr};
    LinkLast(e);
    return &e->data;
  }

  // Removes the element at index i; i <= 0 removes the first, i >= count
  // removes nothing. The cursor is not moved.
  void Del(int i) {
    if (count < 1) return;
    CElement<T>* e = first;
    for (int k = 0; k < i; k++) {
      e = e->next;
      if (!e) return;
    }
    DelEl(e);
  }

  // Removes the given element of this list. The cursor is not moved.
  void DelEl(CElement<T>* e) {
    Unlink(e);
    delete e;
  }

  // Removes the cursor element and returns the new cursor (its successor).
  CElement<T>* DeleteAndGetNext() {
    cached_index = -1;
    if (count <= 0 || !cursor) return nullptr;
    CElement<T>* e = cursor;
    cursor = e->next;
    DelEl(e);
    return cursor;
  }

  void Free() {
    CElement<T>* e = first;
    while (e) {
      CElement<T>* n = e->next;
      delete e;
      e = n;
    }
    first = last = nullptr;
    count = 0;
    cached_index = -1;
    cached_element = nullptr;
  }

  // Element at index i, walking from the cached element when there is one.
  // A walk stops at the first or last element, so an index past the end gives
  // the last element; the cache then records the element's true index.
  CElement<T>* operator[](int i) {
    if (!first) {
      cached_index = -1;
      cached_element = nullptr;
      return nullptr;
    }
    CElement<T>* e = first;
    int at = 0;
    if (cached_index != -1) {
      e = cached_element;
      at = cached_index;
    }
    while (at < i && e->next) {
      e = e->next;
      at++;
    }
    while (at > i && e->prev) {
      e = e->prev;
      at--;
    }
    cached_index = at;
    cached_element = e;
    return e;
  }

  CElement<T>* SetCurrent(int i) {
    cursor = (*this)[i];
    return cursor;
  }

 private:
  void LinkLast(CElement<T>* e) {
    e->prev = last;
    if (last) last->next = e;
    else first = e;
    last = e;
    count++;
    cached_index = -1;
  }

  void Unlink(CElement<T>* e) {
    if (e->prev) e->prev->next = e->next;
    else first = e->next;
    if (e->next) e->next->prev = e->prev;
    else last = e->prev;
    count--;
    cached_index = -1;
  }
};
