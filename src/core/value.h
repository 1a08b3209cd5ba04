// A JSON-style value: null, boolean, number, text, list or map. Click commands carry their
// arguments in one of these (a map such as {"path": "src/a.cpp", "staged": true}).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quor {

class Value {
 public:
  using List = std::vector<Value>;
  using Map = std::map<std::string, Value, std::less<>>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(double d) : v_(d) {}
  Value(int i) : v_(static_cast<double>(i)) {}
  Value(long long i) : v_(static_cast<double>(i)) {}
  Value(unsigned long long i) : v_(static_cast<double>(i)) {}
  Value(unsigned long i) : v_(static_cast<double>(i)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(List l) : v_(std::move(l)) {}
  Value(Map m) : v_(std::move(m)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  const bool* as_bool() const { return std::get_if<bool>(&v_); }
  const double* as_number() const { return std::get_if<double>(&v_); }
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  const List* as_list() const { return std::get_if<List>(&v_); }
  const Map* as_map() const { return std::get_if<Map>(&v_); }

  // Map look-ups that tolerate a missing key, a non-map value or a value of another type.
  const Value* find(std::string_view key) const {
    const Map* m = as_map();
    if (!m) return nullptr;
    auto it = m->find(key);
    return it == m->end() ? nullptr : &it->second;
  }
  std::optional<std::string> get_string(std::string_view key) const {
    const Value* v = find(key);
    const std::string* s = v ? v->as_string() : nullptr;
    return s ? std::optional<std::string>(*s) : std::nullopt;
  }
  std::optional<bool> get_bool(std::string_view key) const {
    const Value* v = find(key);
    const bool* b = v ? v->as_bool() : nullptr;
    return b ? std::optional<bool>(*b) : std::nullopt;
  }
  std::optional<double> get_number(std::string_view key) const {
    const Value* v = find(key);
    const double* d = v ? v->as_number() : nullptr;
    return d ? std::optional<double>(*d) : std::nullopt;
  }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, double, std::string, List, Map> v_;
};

}  // namespace quor
