#pragma once

#include <QDateTime>
#include <QString>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

// Optional values that keep "none" inside the value itself instead of beside it. A
// std::optional<QString> takes 32 bytes where the QString takes 24, and a list of 100000
// recordings holds eighteen such fields per row. Each type gives up one value of its own to mean
// none; the interface is std::optional's, so code reads the same with either.
//
//   text     a null QString is none. A present null text is kept as the empty text, so "" and
//            none stay apart. Writing a null QString through operator* makes the value none.
//   time     an invalid QDateTime is none; an invalid time given as a value is none.
//   integer  the lowest std::int64_t is none.
//   real     NaN is none (SQLite stores a NaN as NULL too).
template <class T, class Traits>
class CompactOptional;

namespace compact_optional_detail {
template <class U>
inline constexpr bool isOptionalKind = false;
template <class T>
inline constexpr bool isOptionalKind<std::optional<T>> = true;
template <class T, class Traits>
inline constexpr bool isOptionalKind<CompactOptional<T, Traits>> = true;
template <>
inline constexpr bool isOptionalKind<std::nullopt_t> = true;
template <>
inline constexpr bool isOptionalKind<std::in_place_t> = true;
} // namespace compact_optional_detail

// A plain value a CompactOptional<T> is made from or assigned, as std::optional<T> takes one.
template <class U, class T>
concept CompactOptionalSource = !compact_optional_detail::isOptionalKind<std::remove_cvref_t<U>> &&
                                std::is_constructible_v<T, U&&> && std::is_assignable_v<T&, U&&>;

// A plain value a held T compares with.
template <class U, class T>
concept CompactOptionalComparable =
    !compact_optional_detail::isOptionalKind<std::remove_cvref_t<U>> &&
    requires(const T& held, const U& other) {
    { held == other } -> std::convertible_to<bool>;
};

template <class T, class Traits>
class CompactOptional {
public:
    using value_type = T;

    CompactOptional()
        : value_(Traits::none()) {}
    CompactOptional(std::nullopt_t)
        : CompactOptional() {}
    CompactOptional(const std::optional<T>& other)
        : value_(other ? *other : Traits::none()) {
        if (other) {
            keepPresent();
        }
    }
    CompactOptional(std::optional<T>&& other)
        : value_(other ? std::move(*other) : Traits::none()) {
        if (other) {
            keepPresent();
        }
    }
    template <CompactOptionalSource<T> U = T>
    explicit(!std::is_convertible_v<U&&, T>) CompactOptional(U&& value)
        : value_(std::forward<U>(value)) {
        keepPresent();
    }
    template <class... Args>
    explicit CompactOptional(std::in_place_t, Args&&... args)
        : value_(std::forward<Args>(args)...) {
        keepPresent();
    }

    CompactOptional(const CompactOptional&) = default;
    CompactOptional(CompactOptional&&) = default;
    CompactOptional& operator=(const CompactOptional&) = default;
    CompactOptional& operator=(CompactOptional&&) = default;

    CompactOptional& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    CompactOptional& operator=(const std::optional<T>& other) {
        return *this = CompactOptional(other);
    }
    CompactOptional& operator=(std::optional<T>&& other) {
        return *this = CompactOptional(std::move(other));
    }
    template <CompactOptionalSource<T> U = T>
    CompactOptional& operator=(U&& value) {
        value_ = std::forward<U>(value);
        keepPresent();
        return *this;
    }

    bool has_value() const { return !Traits::isNone(value_); }
    explicit operator bool() const { return has_value(); }

    T& operator*() & { return value_; }
    const T& operator*() const& { return value_; }
    T&& operator*() && { return std::move(value_); }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }

    T& value() & {
        check();
        return value_;
    }
    const T& value() const& {
        check();
        return value_;
    }
    T&& value() && {
        check();
        return std::move(value_);
    }
    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    T value_or(U&& fallback) && {
        return has_value() ? std::move(value_) : static_cast<T>(std::forward<U>(fallback));
    }

    void reset() { value_ = Traits::none(); }
    template <class... Args>
    T& emplace(Args&&... args) {
        value_ = T(std::forward<Args>(args)...);
        keepPresent();
        return value_;
    }

    operator std::optional<T>() const& {
        return has_value() ? std::optional<T>(value_) : std::nullopt;
    }
    operator std::optional<T>() && {
        return has_value() ? std::optional<T>(std::move(value_)) : std::nullopt;
    }

    friend bool operator==(const CompactOptional& a, const CompactOptional& b) {
        if (a.has_value() != b.has_value()) {
            return false;
        }
        return !a.has_value() || a.value_ == b.value_;
    }
    friend bool operator==(const CompactOptional& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const CompactOptional& a, const std::optional<T>& b) {
        if (a.has_value() != b.has_value()) {
            return false;
        }
        return !a.has_value() || a.value_ == *b;
    }
    // As std::optional: a value compares with the held value, none with nothing.
    template <CompactOptionalComparable<T> U>
    friend bool operator==(const CompactOptional& a, const U& b) {
        return a.has_value() && a.value_ == b;
    }

private:
    void keepPresent() { Traits::keepPresent(value_); }
    void check() const {
        if (!has_value()) {
            throw std::bad_optional_access();
        }
    }

    T value_;
};

struct CompactTextNone {
    static QString none() { return QString(); }
    static bool isNone(const QString& text) { return text.isNull(); }
    static void keepPresent(QString& text) {
        if (text.isNull()) {
            text = QStringLiteral("");
        }
    }
};

struct CompactTimeNone {
    static QDateTime none() { return QDateTime(); }
    static bool isNone(const QDateTime& time) { return !time.isValid(); }
    static void keepPresent(QDateTime&) {}
};

struct CompactIntegerNone {
    static constexpr std::int64_t none() { return std::numeric_limits<std::int64_t>::min(); }
    static constexpr bool isNone(std::int64_t value) { return value == none(); }
    static constexpr void keepPresent(std::int64_t&) {}
};

struct CompactRealNone {
    static constexpr double none() { return std::numeric_limits<double>::quiet_NaN(); }
    static bool isNone(double value) { return std::isnan(value); }
    static constexpr void keepPresent(double&) {}
};

using CompactOptionalText = CompactOptional<QString, CompactTextNone>;
using CompactOptionalTime = CompactOptional<QDateTime, CompactTimeNone>;
using CompactOptionalInteger = CompactOptional<std::int64_t, CompactIntegerNone>;
using CompactOptionalReal = CompactOptional<double, CompactRealNone>;

static_assert(sizeof(CompactOptionalText) == sizeof(QString));
static_assert(sizeof(CompactOptionalTime) == sizeof(QDateTime));
static_assert(sizeof(CompactOptionalInteger) == sizeof(std::int64_t));
static_assert(sizeof(CompactOptionalReal) == sizeof(double));
