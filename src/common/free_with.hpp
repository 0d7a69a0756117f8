// Owners of C resources freed by one function: FreeWith<curl_free> as a unique_ptr deleter.
#pragma once

#include <memory>

namespace lumora {

template <auto fn>
struct FreeWith {
  template <class T>
  void operator()(T* resource) const {
    if (resource != nullptr) fn(resource);
  }
};

// A unique_ptr to T that frees with fn.
template <class T, auto fn>
using CUnique = std::unique_ptr<T, FreeWith<fn>>;

}  // namespace lumora
