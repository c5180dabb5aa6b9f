/// @file
/// Colours as values: a PC text attribute a door can keep in a variable,
/// pass to Print as an argument, give a prompt or a menu, and combine with a
/// background:
///
///   const kit::Colour title = kit::kWhite.On(kit::kBlue);
///   kit::Print("{}Scores{}\n", title, kit::kLightGray);
///
/// A caller without ANSI gets no colours, as with the codes in a format.
#pragma once

#include <cstdint>

namespace quipstack::kit {

/// A PC text attribute: bits 0 to 3 the foreground (8 and up bright), bits 4
/// to 6 the background, bit 7 blinking. It converts to and from the
/// attribute byte the library's SetColour and the kit's menus take.
class Colour {
 public:
  /// Light grey on black.
  constexpr Colour() = default;
  /// The attribute byte as it stands.
  constexpr Colour(uint8_t attribute) : attribute_(attribute) {}  // NOLINT: a byte is a colour

  /// This foreground on a background (only its foreground's first eight
  /// colours can be a background: a bright one is taken without its
  /// brightness).
  constexpr Colour On(Colour background) const {
    return Colour(static_cast<uint8_t>((attribute_ & 0x8F) | ((background.attribute_ & 0x07) << 4)));
  }
  /// The same colour, blinking.
  constexpr Colour Blinking() const { return Colour(static_cast<uint8_t>(attribute_ | 0x80)); }

  /// The attribute byte.
  constexpr uint8_t Attribute() const { return attribute_; }
  constexpr operator uint8_t() const { return attribute_; }  // NOLINT: used where a byte is asked

  constexpr bool operator==(const Colour&) const = default;

 private:
  uint8_t attribute_ = 7;
};

/// @name The sixteen PC colours, each on black.
/// @{
inline constexpr Colour kBlack{0};
inline constexpr Colour kBlue{1};
inline constexpr Colour kGreen{2};
inline constexpr Colour kCyan{3};
inline constexpr Colour kRed{4};
inline constexpr Colour kMagenta{5};
inline constexpr Colour kBrown{6};
inline constexpr Colour kLightGray{7};
inline constexpr Colour kDarkGray{8};
inline constexpr Colour kLightBlue{9};
inline constexpr Colour kLightGreen{10};
inline constexpr Colour kLightCyan{11};
inline constexpr Colour kLightRed{12};
inline constexpr Colour kLightMagenta{13};
inline constexpr Colour kYellow{14};
inline constexpr Colour kWhite{15};
/// @}

/// Sets the colour of what is written next, on both screens (for a caller
/// with ANSI; a caller without stays light grey).
void SetColour(Colour colour);

}  // namespace quipstack::kit
