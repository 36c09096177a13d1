#pragma once

// The faces of the burned sidebar: regular for the product word and labels, bold for values and
// the live weight, symbol for the icons, Thai for the returned-product status and Thai values.
enum class OverlayFont { regular, bold, symbol, thai };
