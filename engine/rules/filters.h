// The tests that decide what a sitemap lists. Each is named for the bad case and answers
// true to refuse, except FolderPermission, which answers true to admit. None keeps state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace crear {

// Why an item got no entry, or a folder was not entered.
enum class Refusal : unsigned char {
  kNone,
  kExtension,       // its extension is not one of the listed ones
  kExcludedName,    // a blank or marked name, or one of the excluded root items
  kSettingsFile,    // the site's own settings file
  kFolderWord,      // its path holds one of the folder words
  kExcludeGlob,     // an exclude pattern of the settings matches it
  kRedirect,        // a page that sends the reader elsewhere
  kRobotsTxt,       // the site's robots.txt disallows it
  kNoindex,         // its robots meta tag says noindex
  kCanonical,       // its canonical URL is another page's
  kLinkOutside,     // a link to a folder outside the site
  kWalkedAlready,   // a folder the walk already entered through another link
  kLinkToNothing,   // a link whose target does not exist
  kVersionControl,  // a version-control folder (.git, .hg, .svn)
  kSameUrl,         // another file has its URL, and the server answers with that one
  kImageFile,       // an image file, with image_entries = false
  kOwnOutput,       // a file the run itself writes (the sitemap, its page, its changes)
  kLongUrl,         // its URL is longer than the protocol allows
  kNotFoundPage,    // the root's 404.html (or a language folder's), which hosts serve for
                    // every missing URL
  kIndexNowKey,     // the IndexNow key's file, which proves the site's to search engines
};
inline constexpr std::size_t kRefusalKinds = 20;

// Whether `web_path` names an image file by its extension (jpg, png, webp, svg, ...).
bool IsImageFile(std::string_view web_path);

// Whether the folder at relative web path `web_path` is a version-control system's own
// (".git", ".hg", ".svn"): its files are the repository's, never the site's.
bool IsVersionControlFolder(std::string_view web_path);

// Whether any folder of `web_path` ("/a/.git/objects") is a version-control system's own.
bool IsInVersionControlFolder(std::string_view web_path);

// The rule's name as the operator reads it: "extension", "robots.txt", ...
std::string_view RefusalName(Refusal refusal);

// The lists the tests below compare with: the built-in ones unless a site's settings
// replace them.
struct FilterLists {
  std::vector<std::string> folder_words;    // looked for anywhere in the path, case ignored
  std::vector<std::string> extensions;      // without the dot, compared case ignored
  std::vector<std::string> excluded_names;  // whole relative web paths, compared exactly

  // temp, _vti_cnf, ... logs; png, gif, ... txt; /alive.asp, ... /robots.txt.
  static const FilterLists& BuiltIn();
};

// False when the full path of a subfolder contains one of the folder words (temp, logs,
// cgi-bin, ...), case ignored: the folder gets no entry and nothing below it is visited.
bool FolderPermission(const std::string& spathName,
                      const FilterLists& lists = FilterLists::BuiltIn());

// The first folder word of `lists` that `spathName` holds, case ignored; empty for none.
std::string_view FolderWordIn(std::string_view spathName, const FilterLists& lists);

// True when the relative web path is blank or its extension (after the last "." in the
// whole text) is not one of the listed page, image and document types, case ignored.
bool FileExtensionIsBad(const std::string& sFileName,
                        const FilterLists& lists = FilterLists::BuiltIn());

// True when the relative web path is blank, contains "y_key_", or is one of the excluded
// root items ("/robots.txt", "/404.asp", ...).
bool FileNameIsBad(const std::string& sFile, const FilterLists& lists = FilterLists::BuiltIn());

// True when the item at the full path is a small redirection page: its path contains
// ".htm", it is under 256 bytes, and its text holds "<HTML>" and a Refresh meta tag.
// Reads only such small pages, and never fails: an item that cannot be read is no page.
// A page whose listed size is 256 bytes or more is not even opened.
inline constexpr std::uint64_t kRedirectionSizeLimit = 256;

// Whether FileIsRedirection would read the file at `sFile` listed with `listed_size` bytes.
bool MayBeRedirectionStub(const std::string& sFile, std::uint64_t listed_size);

// `first`, when given, holds the file's first bytes read ahead, used instead of reading it.
bool FileIsRedirection(FileSystem& fs, const std::string& sFile,
                       std::optional<std::uint64_t> listed_size = std::nullopt,
                       const FirstBytes* first = nullptr);

}  // namespace crear
