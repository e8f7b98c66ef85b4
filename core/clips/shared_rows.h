#pragma once
// A list of rows whose copies share their storage. The rows sit in chunks of up to 128 held
// by shared pointers, and the list of chunks is itself shared, so copying a list costs one
// pointer, and a list that differs from another in a few rows can keep every chunk it did
// not touch (`share_unchanged`). Shared chunks are never written: a change to a list that
// shares them gives it chunks of its own. A list shorter than a chunk is held whole.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace larkspool {

template <class T>
class SharedRows {
public:
  static constexpr size_t chunk_rows = 128;
  using Chunk = std::vector<T>;

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    reference operator*() const { return (*chunks_)[chunk_]->at(row_); }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++row_ == (*chunks_)[chunk_]->size()) {
        ++chunk_;
        row_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const const_iterator& o) const { return chunk_ == o.chunk_ && row_ == o.row_; }

  private:
    friend class SharedRows;
    const_iterator(const std::vector<std::shared_ptr<const Chunk>>* chunks, size_t chunk)
        : chunks_(chunks), chunk_(chunk) {}
    const std::vector<std::shared_ptr<const Chunk>>* chunks_ = nullptr;
    size_t chunk_ = 0, row_ = 0;
  };

  SharedRows() = default;
  SharedRows(std::vector<T> rows) {  // NOLINT: a plain list converts
    for (T& r : rows) push_back(std::move(r));
  }

  size_t size() const { return list_ ? list_->size : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return list_ ? const_iterator(&list_->chunks, 0) : const_iterator(); }
  const_iterator end() const { return list_ ? const_iterator(&list_->chunks, list_->chunks.size()) : const_iterator(); }
  const T& front() const { return *begin(); }
  const T& operator[](size_t i) const {
    for (const auto& c : list_->chunks) {
      if (i < c->size()) return (*c)[i];
      i -= c->size();
    }
    return list_->chunks.back()->back();  // out of range, as a vector's would be
  }

  void push_back(T row) {
    List& l = own_list();
    if (l.chunks.empty() || l.chunks.back()->size() >= chunk_rows || l.chunks.back().use_count() > 1)
      l.chunks.push_back(std::make_shared<Chunk>());
    // The last chunk is this list's alone (just made, or held by no one else).
    const_cast<Chunk&>(*l.chunks.back()).push_back(std::move(row));
    ++l.size;
  }

  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  // Equal rows in order; chunks both lists hold at the same place are not compared again.
  bool operator==(const SharedRows& o) const {
    if (list_ == o.list_) return true;
    if (size() != o.size()) return false;
    return common_prefix(o) == size();
  }

  // Takes the storage of `base` where the rows are the same: all of it when the lists are
  // equal, else each chunk of base found whole in this list, in order, near where it would
  // be if only the rows before it had changed (or the whole list's change in length).
  void share_unchanged(const SharedRows& base) {
    if (!list_ || !base.list_ || list_ == base.list_) return;
    if (*this == base) {
      list_ = base.list_;
      return;
    }
    size_t n = size(), m = base.size();
    if (n <= chunk_rows || m <= chunk_rows) return;  // a short list is held whole
    std::vector<const T*> rows;
    rows.reserve(n);
    for (const T& r : *this) rows.push_back(&r);
    auto found_at = [&](const Chunk& c, std::ptrdiff_t p) {
      if (p < 0 || size_t(p) + c.size() > n) return false;
      for (size_t k = 0; k < c.size(); ++k)
        if (!(*rows[size_t(p) + k] == c[k])) return false;
      return true;
    };
    auto l = std::make_shared<List>();
    size_t placed = 0;  // rows of this list in l so far
    auto own_rows_to = [&](size_t end) {
      for (bool fresh = true; placed < end; ++placed, fresh = false) {
        if (fresh || l->chunks.back()->size() >= chunk_rows) l->chunks.push_back(std::make_shared<Chunk>());
        const_cast<Chunk&>(*l->chunks.back()).push_back(*rows[placed]);
      }
    };
    const std::ptrdiff_t window = std::ptrdiff_t(chunk_rows), grown = std::ptrdiff_t(n) - std::ptrdiff_t(m);
    std::ptrdiff_t shift = 0, at_base = 0;
    for (const auto& c : base.list_->chunks) {
      std::ptrdiff_t expected = at_base + shift, p = -1;
      for (std::ptrdiff_t d = 0; d <= window && p < 0; ++d) {
        if (expected - d >= std::ptrdiff_t(placed) && found_at(*c, expected - d)) p = expected - d;
        else if (d && expected + d >= std::ptrdiff_t(placed) && found_at(*c, expected + d)) p = expected + d;
      }
      if (p < 0 && at_base + grown >= std::ptrdiff_t(placed) && found_at(*c, at_base + grown)) p = at_base + grown;
      if (p >= 0) {
        own_rows_to(size_t(p));
        l->chunks.push_back(c);
        placed += c->size();
        shift = p - at_base;
      }
      at_base += std::ptrdiff_t(c->size());
    }
    own_rows_to(n);
    l->size = n;
    list_ = std::move(l);
  }

  // The same rows with `change` applied to each; chunks it leaves alone stay shared, and a
  // chunk already changed for another list (`done`, by the chunk it came from) is reused.
  template <class F, class Done>
  SharedRows changed(F&& change, Done& done) const {
    if (!list_) return *this;
    SharedRows out;
    auto l = std::make_shared<List>();
    l->size = list_->size;
    bool any = false;
    for (const auto& c : list_->chunks) {
      if (auto it = done.find(c.get()); it != done.end()) {
        l->chunks.push_back(it->second);
        any = any || it->second != c;
        continue;
      }
      Chunk copy = *c;
      bool touched = false;
      for (T& row : copy) touched = change(row) || touched;
      std::shared_ptr<const Chunk> kept = touched ? std::make_shared<Chunk>(std::move(copy)) : c;
      done.emplace(c.get(), kept);
      any = any || touched;
      l->chunks.push_back(std::move(kept));
    }
    out.list_ = any ? std::move(l) : list_;
    return out;
  }

  // For weighing what is held: the list's own identity and its chunks.
  const void* list_id() const { return list_.get(); }
  template <class F>
  void each_chunk(F&& f) const {
    if (list_)
      for (const auto& c : list_->chunks) f(static_cast<const void*>(c.get()), *c);
  }
  size_t chunk_count() const { return list_ ? list_->chunks.size() : 0; }

private:
  struct List {
    std::vector<std::shared_ptr<const Chunk>> chunks;
    size_t size = 0;
  };
  std::shared_ptr<const List> list_;

  List& own_list() {
    if (!list_ || list_.use_count() > 1) list_ = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
    return const_cast<List&>(*list_);
  }

  // How many rows from the start are the same, skipping chunks the two share in place.
  size_t common_prefix(const SharedRows& o) const {
    size_t n = std::min(size(), o.size());
    if (!list_ || !o.list_) return 0;
    const auto &a = list_->chunks, &b = o.list_->chunks;
    size_t i = 0, ca = 0, cb = 0, ra = 0, rb = 0;
    while (i < n) {
      if (ra == 0 && rb == 0 && a[ca] == b[cb]) {
        i += a[ca]->size();
        ++ca;
        ++cb;
        continue;
      }
      if ((*a[ca])[ra] != (*b[cb])[rb]) break;
      ++i;
      if (++ra == a[ca]->size()) ++ca, ra = 0;
      if (++rb == b[cb]->size()) ++cb, rb = 0;
    }
    return std::min(i, n);
  }
};

}  // namespace larkspool
