// Sets of enumeration values. TFlags<E, TBits> holds the value with ordinal
// n as bit n of an unsigned TBits. Bits() is that integer, as settings
// files, task files and message parameters store it, and FromBits() takes
// it back unchanged, bits without an enumerator included.
//
// A set reads like a mask of bits: the literal 0 is the empty set, a single
// value converts to the set of it, &, | and ~ work on the bits (~ on all of
// TBits), a set tests true when it is not empty, and
//
//   enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
//   using TFontStyles = TFlags<TFontStyle, uint8_t>;
//   TFontStyles FlagSetOf(TFontStyle);  // declaration only
//
// lets "fsBold | fsItalic" make a TFontStyles (FlagSetOf is found beside the
// enumeration and only named, never called).
#pragma once
#include <initializer_list>
#include <type_traits>

template <class E, class TBits = unsigned>
class TFlags {
  static_assert(std::is_enum_v<E>);
  static_assert(std::is_unsigned_v<TBits>);
  struct TZero;

 public:
  constexpr TFlags() = default;
  // The literal 0: the empty set.
  constexpr TFlags(TZero*) {}
  constexpr TFlags(E Value) : FBits(Bit(Value)) {}
  constexpr TFlags(std::initializer_list<E> Values) {
    for (E v : Values) FBits = static_cast<TBits>(FBits | Bit(v));
  }
  static constexpr TFlags FromBits(TBits Bits) {
    TFlags s;
    s.FBits = Bits;
    return s;
  }

  constexpr TBits Bits() const { return FBits; }
  constexpr bool Contains(E Value) const { return (FBits & Bit(Value)) != 0; }
  constexpr bool empty() const { return FBits == 0; }
  // Not empty.
  constexpr explicit operator bool() const { return FBits != 0; }

  constexpr TFlags& Include(E Value) {
    FBits = static_cast<TBits>(FBits | Bit(Value));
    return *this;
  }
  constexpr TFlags& Exclude(E Value) {
    FBits = static_cast<TBits>(FBits & ~Bit(Value));
    return *this;
  }
  constexpr TFlags& operator|=(TFlags Other) {
    FBits = static_cast<TBits>(FBits | Other.FBits);
    return *this;
  }
  constexpr TFlags& operator&=(TFlags Other) {
    FBits = static_cast<TBits>(FBits & Other.FBits);
    return *this;
  }
  friend constexpr TFlags operator|(TFlags A, TFlags B) { return A |= B; }
  friend constexpr TFlags operator&(TFlags A, TFlags B) { return A &= B; }
  // Every bit of TBits that A lacks.
  friend constexpr TFlags operator~(TFlags A) { return FromBits(static_cast<TBits>(~A.FBits)); }
  constexpr bool operator==(const TFlags&) const = default;

 private:
  static constexpr TBits Bit(E Value) {
    return static_cast<TBits>(TBits{1} << static_cast<unsigned>(Value));
  }
  TBits FBits = 0;
};

// a | b of two values of an enumeration that names its set with FlagSetOf.
template <class E>
  requires std::is_enum_v<E> && requires(E e) { FlagSetOf(e); }
constexpr decltype(FlagSetOf(E{})) operator|(E A, E B) {
  return decltype(FlagSetOf(E{}))(A) | B;
}
