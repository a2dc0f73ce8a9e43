#include "engine/url_entry.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "engine/filters.h"
#include "engine/page_head.h"
#include "engine/url_reference.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace crear {
namespace {

// The last two decimal digits of `value`, with a leading zero below 10.
void AppendTwoDigits(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// Letters, digits, the unreserved marks and sub-delimiters, ":", "@" and "/".
constexpr std::array<bool, 256> kKeptInUrl = [] {
  std::array<bool, 256> kept{};
  for (int c = 'A'; c <= 'Z'; ++c) kept[c] = kept[c - 'A' + 'a'] = true;
  for (int c = '0'; c <= '9'; ++c) kept[c] = true;
  for (char c : std::string_view("-._~!$&'()*+,;=:@/")) kept[static_cast<unsigned char>(c)] = true;
  return kept;
}();

bool KeptInUrl(unsigned char c) { return kKeptInUrl[c]; }

// Appends `text` percent-encoded, as PercentEncode says.
void AppendPercentEncoded(std::string& out, std::string_view text, KeepEscapes keep) {
  std::size_t kept_from = 0;  // start of the run of kept characters not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool kept_escape = keep == KeepEscapes::kYes && IsPercentEscapeAt(text, i);
    if (KeptInUrl(c) || kept_escape) continue;
    out.append(text, kept_from, i - kept_from);
    AppendPercentEscape(out, c);
    kept_from = i + 1;
  }
  out.append(text, kept_from);
}

// The scheme and authority as typed: every character that RFC 3986 allows there stays
// ("[", "]" and "%" too); only bytes that no authority may hold (a blank, a control
// character, a byte past ASCII) are escaped, so that the URL stays plain ASCII.
std::string EncodeAuthority(std::string_view authority) {
  std::string out;
  for (char ch : authority) {
    const auto c = static_cast<unsigned char>(ch);
    if (KeptInUrl(c) || c == '[' || c == ']' || c == '%') {
      out += ch;
    } else {
      AppendPercentEscape(out, c);
    }
  }
  return out;
}

// The date an entry carries, as the settings say; none for no lastmod element.
std::optional<DateTime> EntryDate(const RunState& state, const std::string& web_path,
                                  const DateTime& dData, bool is_folder) {
  switch (state.settings.lastmod) {
    case LastmodSource::kNone:
      return std::nullopt;
    case LastmodSource::kMtime:
      return dData;
    case LastmodSource::kGit:
      break;
  }
  if (state.git_unreadable) return std::nullopt;
  if (!state.git) return dData;
  if (is_folder) {
    const std::optional<std::time_t> newest = state.git->Folder(web_path);
    return newest ? UtcDateTime(*newest) : dData;
  }
  const SiteHistory::Answer answer = state.git->File(web_path);
  switch (answer.kind) {
    case SiteHistory::Kind::kCommitted:
      return UtcDateTime(answer.time);
    case SiteHistory::Kind::kWorkingCopy:
      return dData;
    case SiteHistory::Kind::kUnknown:
      return std::nullopt;
  }
  return dData;
}

// `date` (UTC) as seconds since 1970.
std::time_t SecondsOf(const DateTime& date) {
  using namespace std::chrono;
  const sys_days day{year{date.year} / month{static_cast<unsigned>(date.month)} /
                     static_cast<unsigned>(date.day)};
  return static_cast<std::time_t>(day.time_since_epoch().count()) * 86400 + date.hour * 3600 +
         date.minute * 60 + date.second;
}

// The head of the page at `sFile`: parsed ahead, or read and parsed now.
PageHead PageHeadOf(FileSystem& fs, const std::string& sFile, const FileAhead* ahead) {
  if (ahead != nullptr && ahead->head) return *ahead->head;
  return ReadPageHead(fs.OpenForReading(sFile)->ReadUpTo(kPageHeadLimit));
}

// Whether the page at `sFile` is what the server sends for its folder's URL: its name is
// one of the index names, and no name before it stands beside it.
bool TakesFolderUrl(FileSystem& fs, const std::vector<std::string>& index_names,
                    const std::string& sFile) {
  const std::size_t slash = sFile.rfind('/');
  const std::string_view name = std::string_view(sFile).substr(slash + 1);
  for (const std::string& index : index_names) {
    if (index == name) return true;
    if (fs.Exists(sFile.substr(0, slash + 1) + index)) return false;
  }
  return false;
}

bool IsHtmlPage(std::string_view web_path) {
  const std::size_t dot = web_path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = web_path.substr(dot + 1);
  return EqualsIgnoringCase(extension, "html") || EqualsIgnoringCase(extension, "htm") ||
         EqualsIgnoringCase(extension, "xhtml");
}

// The rule of `settings` by which the page at `page_url` with `head` is left out, if any.
// `page_url` may be its folder's URL ("/blog/" for "/blog/index.html"): references resolve
// against either alike.
Refusal PageRefusal(const SiteSettings& settings, const PageHead& head,
                    const std::string& page_url) {
  const std::string base = head.base ? ResolveReference(page_url, *head.base) : page_url;
  const std::string own = ComparableUrl(page_url);
  const auto is_elsewhere = [&](const std::string& reference) {
    return ComparableUrl(ResolveReference(base, reference)) != own;
  };
  if (settings.redirects == RedirectRule::kAny && head.refresh_url && !head.refresh_url->empty() &&
      is_elsewhere(*head.refresh_url)) {
    return Refusal::kRedirect;
  }
  if (settings.robots && head.noindex) return Refusal::kNoindex;
  if (settings.canonical && head.canonical && is_elsewhere(*head.canonical)) {
    return Refusal::kCanonical;
  }
  return Refusal::kNone;
}

// Appends `url` with the five XML special characters replaced by entity references.
void AppendEscapedUrl(std::string& out, std::string_view url) {
  // One look at a table a byte: find_first_of would search its set for every byte.
  static constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (char c : std::string_view("&'\"<>")) special[static_cast<unsigned char>(c)] = true;
    return special;
  }();
  std::size_t kept_from = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (!kSpecial[static_cast<unsigned char>(c)]) continue;
    out.append(url, kept_from, i - kept_from);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += "&lt;";
    }
    kept_from = i + 1;
  }
  out.append(url, kept_from);
}

}  // namespace

std::string GetFileLink(const RunState& state, FileSystem& fs, const std::string& sFile,
                        const DateTime& dData, std::optional<std::uint64_t> listed_size,
                        EntryFacts* facts, bool is_folder, const FileAhead* ahead) {
  EntryFacts found;
  if (facts == nullptr) facts = &found;
  *facts = EntryFacts{};
  const auto refuse = [facts](Refusal refusal) {
    facts->refusal = refusal;
    return std::string();
  };
  const SiteSettings& settings = state.settings;
  if (settings.redirects == RedirectRule::kBuiltIn &&
      FileIsRedirection(fs, sFile, listed_size, ahead != nullptr ? &ahead->first : nullptr)) {
    return refuse(Refusal::kRedirect);
  }
  const std::string web_path = RelativeWebPath(sFile, state.sRootPath);
  if (FileExtensionIsBad(web_path, settings.lists)) return refuse(Refusal::kExtension);
  if (FileNameIsBad(web_path, settings.lists)) return refuse(Refusal::kExcludedName);
  // The settings file speaks to this tool, not to search engines.
  if (web_path.size() == sizeof kSettingsFileName &&
      web_path.compare(1, std::string::npos, kSettingsFileName) == 0) {
    return refuse(Refusal::kSettingsFile);
  }
  if (settings.Excluded(web_path, is_folder)) return refuse(Refusal::kExcludeGlob);
  const bool folder_url =
      settings.index_urls && !is_folder && TakesFolderUrl(fs, settings.index_names, sFile);
  const std::string url = ItemUrl(
      state.sWebServer, folder_url ? web_path.substr(0, web_path.rfind('/') + 1) : web_path);
  if (state.robots && !state.robots->Allows(UrlPath(url))) return refuse(Refusal::kRobotsTxt);
  if (settings.ReadsPages() && !is_folder && IsHtmlPage(web_path)) {
    const PageHead head = PageHeadOf(fs, sFile, ahead);
    const Refusal refusal = PageRefusal(settings, head, url);
    if (refusal != Refusal::kNone) return refuse(refusal);
  }
  facts->url_length = url.size();
  // Room for the whole line at once: this runs for every item of the site.
  std::string entry;
  entry.reserve(url.size() + 96);
  entry += "<url><loc>";
  AppendEscapedUrl(entry, url);
  entry += "</loc>";
  std::optional<DateTime> date = EntryDate(state, web_path, dData, is_folder);
  if (date && state.now != 0 && SecondsOf(*date) > state.now + kFutureDateSlack) {
    facts->future_date = true;
    date.reset();
  }
  if (date) {
    entry += "<lastmod>";
    entry += Iso8601Date(*date, state.iUtcOffset);
    entry += "</lastmod>";
  }
  if (settings.priority) {
    entry += "<priority>";
    entry += *settings.priority;
    entry += "</priority>";
  }
  entry += "</url>";
  return entry;
}

FileReads FileReadsOf(const SiteSettings& settings) {
  const bool pages = settings.ReadsPages();
  const bool built_in = settings.redirects == RedirectRule::kBuiltIn;
  FileReads reads;
  reads.bytes = [pages, built_in](const std::string& path, std::uint64_t size) {
    std::size_t bytes = 0;
    if (pages && IsHtmlPage(path)) bytes = kPageHeadLimit;
    if (built_in && MayBeRedirectionStub(path, size)) {
      bytes = std::max<std::size_t>(bytes, kRedirectionSizeLimit);
    }
    return bytes;
  };
  if (pages) reads.head = [](const std::string& path) { return IsHtmlPage(path); };
  return reads;
}

std::string_view UrlPath(std::string_view url) {
  const std::string_view path = url.substr(AuthorityEnd(url));
  return path.empty() ? std::string_view("/") : path;
}

std::string RelativeWebPath(const std::string& sFile, const std::string& sRootPath) {
  std::string_view path = sFile;
  if (!sRootPath.empty() && path.starts_with(sRootPath)) path.remove_prefix(sRootPath.size());
  // Below the root "/" the rest has lost its slash with the root's.
  std::string web_path;
  if (path.empty() || path.front() != '/') web_path += '/';
  web_path += path;
  return web_path;
}

std::string Iso8601Date(const DateTime& dLocal, int utcOffset) {
  using namespace std::chrono;
  const auto out_of_range = [&dLocal] {
    return Failure(EOVERFLOW, "CrearSiteMap",
                   "Date out of range (years 1 to 9999): year " + std::to_string(dLocal.year));
  };
  if (!IsSitemapYear(dLocal.year)) throw out_of_range();
  const year_month_day local{year{dLocal.year}, month{static_cast<unsigned>(dLocal.month)},
                             day{static_cast<unsigned>(dLocal.day)}};
  const bool valid_time = dLocal.hour >= 0 && dLocal.hour < 24 && dLocal.minute >= 0 &&
                          dLocal.minute < 60 && dLocal.second >= 0 && dLocal.second < 60;
  if (!local.ok() || !valid_time || utcOffset < -48 || utcOffset > 48) {
    throw Failure(EINVAL, "CrearSiteMap", "Not a date and time");
  }
  const sys_seconds utc = sys_days{local} + hours{dLocal.hour} + minutes{dLocal.minute} +
                          seconds{dLocal.second} - hours{utcOffset};
  const sys_days utc_date = floor<days>(utc);
  const year_month_day ymd{utc_date};
  if (!IsSitemapYear(static_cast<int>(ymd.year()))) {
    throw out_of_range();
  }
  const hh_mm_ss time{utc - utc_date};
  std::string stamp = std::to_string(static_cast<int>(ymd.year()));
  stamp += '-';
  AppendTwoDigits(stamp, static_cast<unsigned>(ymd.month()));
  stamp += '-';
  AppendTwoDigits(stamp, static_cast<unsigned>(ymd.day()));
  stamp += 'T';
  AppendTwoDigits(stamp, static_cast<unsigned>(time.hours().count()));
  stamp += ':';
  AppendTwoDigits(stamp, static_cast<unsigned>(time.minutes().count()));
  stamp += ':';
  AppendTwoDigits(stamp, static_cast<unsigned>(time.seconds().count()));
  stamp += 'Z';
  return stamp;
}

std::string BuildCorrectWebPath(const std::string& sPath, const std::string& sFile) {
  std::string joined(TrimBlanks(sPath));
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined.append(sFile, !sFile.empty() && sFile.front() == '/' ? 1 : 0);
  return joined;
}

std::size_t AuthorityEnd(std::string_view url) {
  const std::size_t colon = SchemeLength(url);
  if (colon == 0 || url.compare(colon, 3, "://") != 0) return 0;
  const std::size_t end = url.find_first_of("/?#", colon + 3);
  return end == std::string_view::npos ? url.size() : end;
}

std::string ItemUrl(const std::string& sWebServer, const std::string& web_path) {
  // A run asks with one base for every item: it is encoded once.
  thread_local std::string last_base, last_encoded;
  if (sWebServer != last_base || last_encoded.empty()) {
    const std::string_view base = TrimBlanks(sWebServer);
    const std::size_t authority = AuthorityEnd(base);
    std::string encoded = EncodeAuthority(base.substr(0, authority));
    encoded += PercentEncode(base.substr(authority), KeepEscapes::kYes);
    if (encoded.empty() || encoded.back() != '/') encoded += '/';
    last_base = sWebServer;
    last_encoded = std::move(encoded);
  }
  std::string url;
  url.reserve(last_encoded.size() + web_path.size() + 16);
  url += last_encoded;
  std::string_view path = web_path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  AppendPercentEncoded(url, path, KeepEscapes::kNo);
  return url;
}

std::string PercentEncode(std::string_view sURL, KeepEscapes keep) {
  std::string out;
  out.reserve(sURL.size() + 16);
  AppendPercentEncoded(out, sURL, keep);
  return out;
}

std::string EscapeURL(std::string_view sURL) {
  std::string out;
  out.reserve(sURL.size() + 16);
  AppendEscapedUrl(out, sURL);
  return out;
}

}  // namespace crear
