#pragma once
// Typed reading of one result row, by column name or position: a NULL, a wrong storage
// class or a missing column is the database layer's error, never a silent default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/db/sqlite.h"

namespace larkspool {

class Row {
public:
  explicit Row(const db::Statement& st) : st_(st) {}

  int index(std::string_view name) const;  // "no such column: {name}"

  int64_t i64(int col) const;
  double f64(int col) const;  // INTEGER values are taken as doubles
  std::string text(int col) const;  // valid UTF-8 only
  std::optional<int64_t> opt_i64(int col) const;
  std::optional<double> opt_f64(int col) const;
  std::optional<std::string> opt_text(int col) const;

  int64_t i64(std::string_view name) const { return i64(index(name)); }
  double f64(std::string_view name) const { return f64(index(name)); }
  std::string text(std::string_view name) const { return text(index(name)); }
  std::optional<int64_t> opt_i64(std::string_view name) const { return opt_i64(index(name)); }
  std::optional<double> opt_f64(std::string_view name) const { return opt_f64(index(name)); }
  std::optional<std::string> opt_text(std::string_view name) const { return opt_text(index(name)); }
  // For literal names, which would otherwise pick the int overloads.
  int64_t i64(const char* n) const { return i64(std::string_view(n)); }
  double f64(const char* n) const { return f64(std::string_view(n)); }
  std::string text(const char* n) const { return text(std::string_view(n)); }
  std::optional<int64_t> opt_i64(const char* n) const { return opt_i64(std::string_view(n)); }
  std::optional<double> opt_f64(const char* n) const { return opt_f64(std::string_view(n)); }
  std::optional<std::string> opt_text(const char* n) const { return opt_text(std::string_view(n)); }

private:
  [[noreturn]] void wrong_type(int col, int type) const;
  const db::Statement& st_;
};

}  // namespace larkspool
