// The Sitemaps protocol's facts, in one place for the engine, the split writer and
// --check alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace crear {

// The namespaces of the urlset and sitemapindex elements, by protocol version.
inline constexpr std::string_view kNamespace084 = "http://www.google.com/schemas/sitemap/0.84";
inline constexpr std::string_view kNamespace09 = "http://www.sitemaps.org/schemas/sitemap/0.9";

// The limits of one sitemap file (uncompressed), and of one URL.
inline constexpr std::uint64_t kMaxEntries = 50'000;
inline constexpr std::uint64_t kMaxBytes = 52'428'800;
inline constexpr std::size_t kMaxUrlLength = 2048;

// The frame's lines that do not depend on the run.
inline constexpr std::string_view kXmlDeclaration = "<?xml version='1.0' encoding='UTF-8'?>";
inline constexpr std::string_view kUrlsetClosing = "</urlset>";

}  // namespace crear
