#include "data_sources/component_matrix.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>

namespace corvane {

struct ComponentMatrix::Impl {
  // Id texts live in a deque so the views keyed below stay valid as it grows.
  std::deque<std::string> id_texts;
  std::unordered_map<std::string_view, PersonId> ids;
  std::unordered_map<std::uint64_t, std::uint32_t> slots;  // (person, year) -> entry index
  std::vector<Entry> entries;

  static std::uint64_t key(PersonId person, std::int32_t year) {
    return (static_cast<std::uint64_t>(person) << 32) | static_cast<std::uint32_t>(year);
  }

  PersonId intern(std::string_view text) {
    if (auto found = ids.find(text); found != ids.end()) return found->second;
    const auto id = static_cast<PersonId>(id_texts.size());
    id_texts.emplace_back(text);
    ids.emplace(id_texts.back(), id);
    return id;
  }
};

ComponentMatrix::ComponentMatrix() : impl_(std::make_unique<Impl>()) {}
ComponentMatrix::~ComponentMatrix() = default;
ComponentMatrix::ComponentMatrix(ComponentMatrix&&) noexcept = default;
ComponentMatrix& ComponentMatrix::operator=(ComponentMatrix&&) noexcept = default;

PersonYearComponents& ComponentMatrix::find_or_create(std::string_view person_id,
                                                      std::int32_t year) {
  const PersonId person = impl_->intern(person_id);
  const auto [slot, inserted] =
      impl_->slots.try_emplace(Impl::key(person, year),
                               static_cast<std::uint32_t>(impl_->entries.size()));
  if (inserted) impl_->entries.push_back(Entry{person, year, {}});
  return impl_->entries[slot->second].values;
}

std::optional<PersonId> ComponentMatrix::find_person(std::string_view person_id) const {
  const auto found = impl_->ids.find(person_id);
  if (found == impl_->ids.end()) return std::nullopt;
  return found->second;
}

const PersonYearComponents* ComponentMatrix::find(PersonId person, std::int32_t year) const {
  const auto slot = impl_->slots.find(Impl::key(person, year));
  return slot == impl_->slots.end() ? nullptr : &impl_->entries[slot->second].values;
}

const PersonYearComponents* ComponentMatrix::find(std::string_view person_id,
                                                  std::int32_t year) const {
  const auto person = find_person(person_id);
  return person ? find(*person, year) : nullptr;
}

std::size_t ComponentMatrix::size() const { return impl_->entries.size(); }

void ComponentMatrix::retain_years(const std::vector<std::int32_t>& kept_years) {
  auto& entries = impl_->entries;
  std::erase_if(entries, [&](const Entry& entry) {
    return !std::binary_search(kept_years.begin(), kept_years.end(), entry.year);
  });
  impl_->slots.clear();
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    impl_->slots.emplace(Impl::key(entries[i].person, entries[i].year), i);
  }
}

std::string_view ComponentMatrix::person_text(PersonId person) const {
  return impl_->id_texts[person];
}
const std::vector<ComponentMatrix::Entry>& ComponentMatrix::entries() const {
  return impl_->entries;
}
std::vector<ComponentMatrix::Entry>& ComponentMatrix::entries() { return impl_->entries; }

}  // namespace corvane
