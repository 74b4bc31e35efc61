/*
 * Names a table column and points at the row field that holds its value.
 */
#pragma once
#include <string_view>
namespace corvane {
template <typename Row, typename Field>
struct Column {
  std::string_view name;
  Field Row::*member;
};
template <typename Row, typename Field>
constexpr Column<Row, Field> column(std::string_view name, Field Row::*member) {
  return {name, member};
}
}  // namespace corvane
