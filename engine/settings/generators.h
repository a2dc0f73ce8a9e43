// The site generators the settings know: by the marker files of their output folder or the
// generator tag of its root page; the by-products of each that no search engine should be
// sent; and the configuration files that mark their project folder, where a generated
// site's settings live (its output folder is deleted by every build).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace crear {

struct GeneratorOutput {
  std::string_view name;                       // "Sphinx"
  std::span<const std::string_view> markers;   // below the folder; any one tells it
  std::span<const std::string_view> tags;      // what its pages' generator tag starts with
  std::span<const std::string_view> excludes;  // exclude patterns for its by-products
  std::span<const std::string_view> configs;   // in its project folder; any one tells it
};

// The generator whose output the folder at `directory` is: by its markers, else by the
// <meta name="generator"> of its root page (index.html, its first 64 KiB); null for none.
// `by_tag` says which told it. Never fails: what cannot be read is not there.
const GeneratorOutput* RecognisedGenerator(FileSystem& fs, const std::string& directory,
                                           bool* by_tag = nullptr);

// The content of the first <meta name="generator"> of `html` (the start of a page, any
// bytes: a rough scan, no parse, never past the head); none without one.
std::optional<std::string> GeneratorTag(std::string_view html);

// The project folder of `generator`'s output at `directory`: the nearest folder above it
// that holds one of the generator's configuration files, else the repository's root (the
// nearest folder above that holds ".git"); none where neither is found. Reads nothing but
// whether files exist.
std::optional<std::string> ProjectFolderOf(FileSystem& fs, const std::string& directory,
                                           const GeneratorOutput& generator);

// A generated site's settings file in its project folder: where the site at `directory`
// is a recognised generator's output, holds no settings file of its own, and its project
// folder holds one, that file and the generator; else none.
struct ProjectSettings {
  std::string file;
  const GeneratorOutput* generator;
};
std::optional<ProjectSettings> ProjectSettingsOf(FileSystem& fs, const std::string& directory);

}  // namespace crear
