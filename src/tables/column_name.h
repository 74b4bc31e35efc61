#pragma once
// The declared column name of a row field, found at compile time in the row
// type's `columns` list: column_name<&AnnualCostRow::persons>() is "persons".
// Code that labels a value by its column (the download bundles) takes the name
// from here, so a renamed column cannot drift from the tables. A field that is
// not among the columns does not compile.

#include <string_view>
#include <tuple>
#include <type_traits>

namespace corvane {
namespace table_detail {

template <typename Member>
struct MemberOf;
template <typename Row, typename Field>
struct MemberOf<Field Row::*> {
  using row = Row;
};

}  // namespace table_detail

template <auto Member>
consteval std::string_view column_name() {
  using table_detail::MemberOf;
  using Row = typename MemberOf<decltype(Member)>::row;
  std::string_view name;
  int matches = 0;
  std::apply(
      [&](const auto&... column) {
        (
            [&] {
              // Only a field of the row itself; a field of a held record has no
              // member pointer of the row's type.
              if constexpr (std::is_same_v<decltype(column.member), decltype(Member)> &&
                            !requires { column.part; }) {
                if (column.member == Member) {
                  name = column.name;
                  ++matches;
                }
              }
            }(),
            ...);
      },
      Row::columns);
  // Not a constant expression, so a field without exactly one column fails to compile.
  if (matches != 1) throw "the field is not exactly one declared column";
  return name;
}

}  // namespace corvane
