#pragma once
// One declared column of a row type: its header text and where its value lives.
#include <string_view>
namespace corvane {

// A field of the row itself.
template <typename Row, typename Field>
struct Column {
  std::string_view name;
  Field Row::*member;

  constexpr const Field& value_of(const Row& row) const { return row.*member; }
};

// A field of a record the row holds, so rows that share a group of fields can
// declare that group once.
template <typename Row, typename Part, typename Field>
struct PartColumn {
  std::string_view name;
  Part Row::*part;
  Field Part::*member;

  constexpr const Field& value_of(const Row& row) const { return row.*part.*member; }
};

template <typename Row, typename Field>
constexpr Column<Row, Field> column(std::string_view name, Field Row::*member) {
  return {name, member};
}

template <typename Row, typename Part, typename Field>
constexpr PartColumn<Row, Part, Field> column(std::string_view name, Part Row::*part,
                                              Field Part::*member) {
  return {name, part, member};
}

}  // namespace corvane
