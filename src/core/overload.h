// Overload{f, g, ...}: one visitor from several lambdas, for std::visit over the variants
// that carry tasks, results and click actions.
#pragma once

namespace quor {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace quor
