// The iterator interface that the document side walks everything with.
//
// An iterator is positioned with First, moved with Next and asked IsDone;
// a GenericIterator<T> also gives the current item, which is meaningful only
// while IsDone is false. Iterators hold no references: what they walk must
// stay unchanged and alive while they walk it.
#pragma once

class Iterator {
public:
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool IsDone() = 0;
  virtual ~Iterator() = default;
};

template <class T>
class GenericIterator : public Iterator {
public:
  virtual T* CurrentItem() = 0;
};
