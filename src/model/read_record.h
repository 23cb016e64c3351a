#pragma once
// Records: one table of fields per record, read by one implementation of the object walk, the
// missing-field pass and the array form.
//
//   const auto kProjectRecord = record<Project>("Project",
//       required("id", &Project::id), optional("fps", &Asset::fps),
//       defaulted("folders", &MediaPool::folders), flatten(&VideoClip::base), ...);
//   bool read_value(const Json& v, Project& out, Reader& r) { return read_record(v, out, r, kProjectRecord); }
//
// Object form: entries are visited in ascending byte order of their keys; a listed key's value is
// read at once (the first failure ends the read), any other key is skipped unread (or, in a record
// with a flattened member, set aside). Then the fields are settled in declaration order: the first
// absent required field gives "missing field `key`", an absent optional field is none, an absent
// defaulted field takes its default. Last, a flattened member is read from the set-aside entries
// as buffered content (its own value errors, then its own missing keys).
// Array form (records without a flattened member): element i is field i; an array that ends before
// a field that is not defaulted gives "invalid length n, expected struct X with N elements", one
// with elements left over gives the source's too-long text. Any other value: "invalid type: ...,
// expected struct X"; records with a flattened member take only objects.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/read_combinators.h"
#include "model/read_context.h"

namespace velto::model {

template <class T, class M>
struct RequiredField {
  std::string_view key;
  M T::*member;
};

template <class T, class M>
struct OptionalField {
  std::string_view key;
  M T::*member;
};

template <class T, class M>
struct DefaultedField {
  std::string_view key;
  M T::*member;
  M fallback;
};

template <class T, class M>
struct FlattenField {
  M T::*member;
};

namespace detail {
template <class M>
struct IsOptional : std::false_type {};
template <class M>
struct IsOptional<std::optional<M>> : std::true_type {};

template <class F>
struct IsFlatten : std::false_type {};
template <class T, class M>
struct IsFlatten<FlattenField<T, M>> : std::true_type {};
template <class F>
struct IsRequired : std::false_type {};
template <class T, class M>
struct IsRequired<RequiredField<T, M>> : std::true_type {};
template <class F>
struct IsOptionalField : std::false_type {};
template <class T, class M>
struct IsOptionalField<OptionalField<T, M>> : std::true_type {};
template <class F>
struct IsDefaulted : std::false_type {};
template <class T, class M>
struct IsDefaulted<DefaultedField<T, M>> : std::true_type {};
}  // namespace detail

// A required field: absent gives "missing field `key`".
template <class T, class M>
constexpr RequiredField<T, M> required(std::string_view key, M T::*member) {
  return {key, member};
}

// An optional field (member std::optional<X>): absent or null gives none.
template <class T, class M>
constexpr OptionalField<T, M> optional(std::string_view key, M T::*member) {
  static_assert(detail::IsOptional<M>::value, "an optional field needs a std::optional member");
  return {key, member};
}

// A defaulted field: absent gives `fallback` (a value-initialised M unless given); a present null
// is read by the type and so rejected unless the type is optional.
template <class T, class M>
DefaultedField<T, M> defaulted(std::string_view key, M T::*member, M fallback = M{}) {
  return {key, member, std::move(fallback)};
}

// A member whose keys stand beside the record's own keys in the same object. Its type needs
// `bool read_buffered(const Buffered&, M&, Reader&)` (a record or an internally tagged union).
template <class T, class M>
constexpr FlattenField<T, M> flatten(M T::*member) {
  return {member};
}

template <class T, class... Fields>
struct Record {
  std::string_view name;  // the type's name: expectation texts "struct <name>" and "... with N elements"
  std::tuple<Fields...> fields;

  static constexpr std::size_t kCount = sizeof...(Fields);
  static constexpr bool kFlattened = (detail::IsFlatten<Fields>::value || ...);
  static_assert(kCount <= 64, "a record holds at most 64 fields");
};

template <class T, class... Fields>
Record<T, Fields...> record(std::string_view name, Fields... fields) {
  return Record<T, Fields...>{name, std::tuple<Fields...>{std::move(fields)...}};
}

namespace detail {

std::string struct_expectation(std::string_view name);
std::string array_expectation(std::string_view name, std::size_t count);

template <std::size_t I = 0, class T, class Tuple>
bool read_keyed(const Tuple& fields, std::string_view key, const Json& value, T& out,
                Reader& reader, std::uint64_t& seen, bool& matched) {
  if constexpr (I < std::tuple_size_v<Tuple>) {
    const auto& field = std::get<I>(fields);
    if constexpr (!IsFlatten<std::remove_cvref_t<decltype(field)>>::value) {
      if (field.key == key) {
        matched = true;
        seen |= std::uint64_t{1} << I;
        return read_value(value, out.*(field.member), reader);
      }
    }
    return read_keyed<I + 1>(fields, key, value, out, reader, seen, matched);
  } else {
    return true;
  }
}

template <std::size_t I = 0, class T, class Tuple>
bool settle(const Tuple& fields, std::uint64_t seen, T& out, Reader& reader) {
  if constexpr (I < std::tuple_size_v<Tuple>) {
    using Field = std::remove_cvref_t<decltype(std::get<I>(fields))>;
    const auto& field = std::get<I>(fields);
    const bool present = (seen >> I) & 1u;
    if constexpr (IsRequired<Field>::value) {
      if (!present) return reader.missing_field(field.key);
    } else if constexpr (IsOptionalField<Field>::value) {
      if (!present) (out.*(field.member)).reset();
    } else if constexpr (IsDefaulted<Field>::value) {
      if (!present) out.*(field.member) = field.fallback;
    }
    return settle<I + 1>(fields, seen, out, reader);
  } else {
    return true;
  }
}

template <std::size_t I = 0, class T, class Tuple>
bool read_flattened(const Tuple& fields, std::span<const Entry> rest, T& out, Reader& reader) {
  if constexpr (I < std::tuple_size_v<Tuple>) {
    const auto& field = std::get<I>(fields);
    if constexpr (IsFlatten<std::remove_cvref_t<decltype(field)>>::value) {
      BufferedScope scope(reader);
      if (!read_buffered(Buffered::map(rest), out.*(field.member), reader)) return false;
    }
    return read_flattened<I + 1>(fields, rest, out, reader);
  } else {
    return true;
  }
}

template <std::size_t I = 0, class T, class Tuple>
bool read_elements(const Tuple& fields, std::span<const Json> elements, T& out, Reader& reader,
                   std::string_view name) {
  if constexpr (I < std::tuple_size_v<Tuple>) {
    using Field = std::remove_cvref_t<decltype(std::get<I>(fields))>;
    const auto& field = std::get<I>(fields);
    if (I < elements.size()) {
      if (!read_value(elements[I], out.*(field.member), reader)) return false;
    } else if constexpr (IsDefaulted<Field>::value) {
      out.*(field.member) = field.fallback;
    } else {
      return reader.invalid_length(elements.size(),
                                   array_expectation(name, std::tuple_size_v<Tuple>));
    }
    return read_elements<I + 1>(fields, elements, out, reader, name);
  } else {
    return true;
  }
}

// Visits the entries of an object in ascending byte order of their keys; stops at a false.
template <class Visit>
bool each_entry(const Json& object, Visit&& visit) {
  for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
    if (!visit(std::string_view(key), value)) return false;
  }
  return true;
}

template <class Visit>
bool each_entry(std::span<const Entry> entries, Visit&& visit) {
  for (const Entry& entry : entries) {
    if (!visit(entry.key, *entry.value)) return false;
  }
  return true;
}

template <class T, class... Fields, class Entries>
bool read_object_form(const Entries& entries, std::size_t size_hint, T& out, Reader& reader,
                      const Record<T, Fields...>& table) {
  using Table = Record<T, Fields...>;
  std::uint64_t seen = 0;
  std::vector<Entry> rest;
  if constexpr (Table::kFlattened) rest.reserve(size_hint);
  const bool walked = each_entry(entries, [&](std::string_view key, const Json& value) {
    bool matched = false;
    if (!read_keyed(table.fields, key, value, out, reader, seen, matched)) return false;
    if constexpr (Table::kFlattened) {
      if (!matched) rest.push_back(Entry{key, &value});
    }
    return true;
  });
  if (!walked || !settle(table.fields, seen, out, reader)) return false;
  if constexpr (Table::kFlattened) return read_flattened(table.fields, rest, out, reader);
  return true;
}

template <class T, class... Fields>
bool read_array_form(std::span<const Json> elements, T& out, Reader& reader,
                     const Record<T, Fields...>& table) {
  if (!read_elements(table.fields, elements, out, reader, table.name)) return false;
  if (elements.size() > Record<T, Fields...>::kCount) {
    return reader.too_long(elements.size(), Record<T, Fields...>::kCount);
  }
  return true;
}

}  // namespace detail

// Reads a record from a value (parsed, or nested in buffered content: the reader's source decides).
template <class T, class... Fields>
bool read_record(const Json& value, T& out, Reader& reader, const Record<T, Fields...>& table) {
  if (value.is_object()) return detail::read_object_form(value, value.size(), out, reader, table);
  if constexpr (!Record<T, Fields...>::kFlattened) {
    if (value.is_array()) {
      const auto& elements = value.get_ref<const Json::array_t&>();
      return detail::read_array_form(std::span<const Json>(elements), out, reader, table);
    }
  }
  return reader.invalid_type(value, detail::struct_expectation(table.name));
}

// Reads a record from content that a tagged union or a flattened record set aside.
template <class T, class... Fields>
bool read_record(const Buffered& content, T& out, Reader& reader, const Record<T, Fields...>& table) {
  if (!content.is_sequence) {
    return detail::read_object_form(content.entries, content.entries.size(), out, reader, table);
  }
  if constexpr (Record<T, Fields...>::kFlattened) {
    return reader.invalid_type_found("sequence", detail::struct_expectation(table.name));
  } else {
    return detail::read_array_form(content.elements, out, reader, table);
  }
}

}  // namespace velto::model
