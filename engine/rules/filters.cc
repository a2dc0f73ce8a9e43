/*
 * Holds the tests that decide whether a path may be listed, and the built-in lists they compare
 * with. Most work on the text of the path alone: they take a FilterLists, either the built-in one
 * or the caller's, and look for a word, an extension or a whole name. FileIsRedirection is the one
 * that may open a file, so it first rules out what it can by path and size. RefusalName turns the
 * reason for a refusal into words.
 */
#include "engine/rules/filters.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/urls/item_url.h"
#include "platform/failure.h"
#include "platform/field_reader.h"
#include "platform/text.h"

namespace crear {
namespace {

// Matched anywhere in the path and not as whole folder names, so "temp" also catches "/Templates".
constexpr std::array<std::string_view, 8> kFolderWords = {
    "temp", "_vti_cnf", "_vti_pvt", "_vti_log", "cgi-bin", "instalacions", "imatges", "logs"};

constexpr std::array<std::string_view, 27> kExtensions = {
    "png", "gif", "jpg", "pdf", "ps",  "html", "htm", "asp", "wk1",
    "wk2", "wk3", "wk4", "wk5", "wki", "wks",  "wku", "lwp", "mw",
    "xls", "ppt", "doc", "wps", "wdb", "wri",  "rtf", "ans", "txt"};

// Compared with the whole relative path, so these stand for items in the root: "/docs/404.asp" is
// not caught.
constexpr std::array<std::string_view, 5> kExcludedNames = {"/alive.asp", "/404.asp", "/500.asp",
                                                            "/vornelux.asp", "/robots.txt"};

// These four markers are matched with their case as written, unlike the folder words and
// extensions.
constexpr std::string_view kNameMarker = "y_key_";
constexpr std::string_view kPathMarker = ".htm";
constexpr std::string_view kPageMarker = "<HTML>";
constexpr std::string_view kRefreshMarker = "<META HTTP-EQUIV=\"Refresh\" CONTENT";

bool Contains(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

// Whether `word` occurs in `text`, letters compared case ignored.
bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  return FindIgnoringCase(text, word) != std::string_view::npos;
}

}  // namespace

std::string_view RefusalName(Refusal refusal) {
  // Indexed by the value of the Refusal, so the names must stand in the order of the enum. A new
  // reason needs its name at the same place and kRefusalKinds raised; a name too few would leave
  // an empty one at the end.
  static constexpr std::array<std::string_view, kRefusalKinds> kNames = {"none",
                                                                         "extension",
                                                                         "excluded name",
                                                                         "settings file",
                                                                         "folder word",
                                                                         "exclude glob",
                                                                         "redirect",
                                                                         "robots.txt",
                                                                         "noindex",
                                                                         "canonical",
                                                                         "link outside the site",
                                                                         "walked already",
                                                                         "link to nothing",
                                                                         "version control",
                                                                         "same URL",
                                                                         "image file",
                                                                         "output of this run",
                                                                         "URL too long",
                                                                         "not-found page",
                                                                         "IndexNow key"};
  return kNames[static_cast<std::size_t>(refusal)];
}

bool IsImageFile(std::string_view web_path) {
  static constexpr std::array<std::string_view, 12> kImageExtensions = {
      "jpg", "jpeg", "png", "gif", "webp", "avif", "svg", "bmp", "ico", "tif", "tiff", "jxl"};
  const std::size_t dot = web_path.rfind('.');
  // A slash after the last dot means the dot belongs to a folder, as in "/v1.2/readme", and the
  // file has no extension.
  if (dot == std::string_view::npos || web_path.find('/', dot) != std::string_view::npos) {
    return false;
  }
  const std::string_view extension = web_path.substr(dot + 1);
  return std::any_of(kImageExtensions.begin(), kImageExtensions.end(),
                     [&](std::string_view image) { return EqualsIgnoringCase(extension, image); });
}

const FilterLists& FilterLists::BuiltIn() {
  // Built at the first call and kept until the program ends, so the reference can be held. The
  // three lists are given in the order of the struct's fields.
  static const FilterLists built_in{
      {kFolderWords.begin(), kFolderWords.end()},
      {kExtensions.begin(), kExtensions.end()},
      {kExcludedNames.begin(), kExcludedNames.end()},
  };
  return built_in;
}

bool IsVersionControlFolder(std::string_view web_path) {
  // With no slash in the path rfind gives npos, and npos + 1 wraps to 0, so the whole text is the
  // name.
  const std::string_view name = web_path.substr(web_path.rfind('/') + 1);
  return name == ".git" || name == ".hg" || name == ".svn";
}

bool IsInVersionControlFolder(std::string_view web_path) {
  // The path itself is tested as well as the folders above it, so the ".git" folder counts as
  // inside.
  return IsVersionControlFolder(web_path) || AnyFolderAbove(web_path, IsVersionControlFolder);
}

bool FolderPermission(const std::string& spathName, const FilterLists& lists) {
  return FolderWordIn(spathName, lists).empty();
}

// The result is a view into `lists`, which must outlive it. FolderPermission reads an empty result
// as leave to enter.
std::string_view FolderWordIn(std::string_view spathName, const FilterLists& lists) {
  for (const std::string& word : lists.folder_words) {
    if (ContainsIgnoringCase(spathName, word)) return word;
  }
  return {};
}

bool FileExtensionIsBad(const std::string& sFileName, const FilterLists& lists) {
  if (IsBlank(sFileName)) return true;
  // The last dot of the whole path counts, even one in a folder: "/v1.2/readme" gives "2/readme",
  // which is on no list of plain extensions, and is refused.
  const std::size_t dot = sFileName.rfind('.');
  if (dot == std::string::npos) return true;
  const std::string_view extension = std::string_view(sFileName).substr(dot + 1);
  for (std::string_view listed : lists.extensions) {
    if (EqualsIgnoringCase(extension, listed)) return false;
  }
  return true;
}

bool FileNameIsBad(const std::string& sFile, const FilterLists& lists) {
  if (IsBlank(sFile)) return true;
  // The marker counts anywhere in the path, in a folder's name too, and whatever the lists hold.
  if (Contains(sFile, kNameMarker)) return true;
  for (std::string_view name : lists.excluded_names) {
    if (sFile == name) return true;
  }
  return false;
}

bool MayBeRedirectionStub(const std::string& sFile, std::uint64_t listed_size) {
  // The limit itself is excluded: a file of 255 bytes may be a stub, one of 256 is not. The path
  // test takes in ".html" and is not tied to the end of the path.
  return listed_size < kRedirectionSizeLimit && Contains(sFile, kPathMarker);
}

bool FileIsRedirection(FileSystem& fs, const std::string& sFile,
                       std::optional<std::uint64_t> listed_size, const FirstBytes* first) {
  // An unknown size is learnt from the file itself, below.
  if (!MayBeRedirectionStub(sFile, listed_size.value_or(0))) return false;
  // Bytes read ahead can settle the matter only if they are the whole file or reach the limit. A
  // shorter part might lack the markers, so then the file itself is read.
  if (first != nullptr && (first->whole || first->bytes.size() >= kRedirectionSizeLimit)) {
    if (first->length >= kRedirectionSizeLimit) return false;
    const std::string text =
        ReadAllFields(std::string_view(first->bytes).substr(0, kRedirectionSizeLimit));
    return Contains(text, kPageMarker) && Contains(text, kRefreshMarker);
  }
  try {
    std::unique_ptr<ReadableFile> file = fs.OpenForReading(sFile);
    // A page of 256 bytes or more is never a redirection stub: no need to read it.
    if (file->Length() >= kRedirectionSizeLimit) return false;
    // Both markers must be present: an ordinary small page has the first, and the refresh tag
    // makes it a redirection.
    const std::string text = ReadAllFields(file->ReadUpTo(kRedirectionSizeLimit));
    return Contains(text, kPageMarker) && Contains(text, kRefreshMarker);
  } catch (const std::exception&) {
    // An item that vanished, is locked or is a folder is simply not a redirection page.
    return false;
  }
}

}  // namespace crear
