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
  /// The attribute byte, where one is asked for (the library's SetColour,
  /// a Menu's colours).
  constexpr operator uint8_t() const { return attribute_; }  // NOLINT: used where a byte is asked

  /// The same attribute.
  constexpr bool operator==(const Colour&) const = default;

 private:
  uint8_t attribute_ = 7;
};

/// @name The sixteen PC colours, each on black.
/// @{
inline constexpr Colour kBlack{0};  ///< black
inline constexpr Colour kBlue{1};  ///< blue
inline constexpr Colour kGreen{2};  ///< green
inline constexpr Colour kCyan{3};  ///< cyan
inline constexpr Colour kRed{4};  ///< red
inline constexpr Colour kMagenta{5};  ///< magenta
inline constexpr Colour kBrown{6};  ///< brown
inline constexpr Colour kLightGray{7};  ///< light gray
inline constexpr Colour kDarkGray{8};  ///< dark gray
inline constexpr Colour kLightBlue{9};  ///< light blue
inline constexpr Colour kLightGreen{10};  ///< light green
inline constexpr Colour kLightCyan{11};  ///< light cyan
inline constexpr Colour kLightRed{12};  ///< light red
inline constexpr Colour kLightMagenta{13};  ///< light magenta
inline constexpr Colour kYellow{14};  ///< yellow
inline constexpr Colour kWhite{15};  ///< white
/// @}

/// Sets the colour of what is written next, on both screens (for a caller
/// with ANSI; a caller without stays light grey).
void SetColour(Colour colour);

}  // namespace quipstack::kit
