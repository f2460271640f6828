#pragma once

// The product's identity, shown by --version and the About box.
namespace KProduct {
inline constexpr const char* kName = "Telvane";
// The build's project version, the same as the package's.
inline constexpr const char* kVersion = TELVANE_VERSION;
inline constexpr const char* kReleaseDate = "Apr 28 2025";
}  // namespace KProduct
