#include "engine/url_entry.h"

#include <array>
#include <chrono>

#include "engine/filters.h"
#include "platform/text.h"

namespace crear {
namespace {

// The last two decimal digits of `value`, with a leading zero below 10.
void AppendTwoDigits(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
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

}  // namespace

std::string GetFileLink(const RunState& state, FileSystem& fs, const std::string& sFile,
                        const DateTime& dData, std::optional<std::uint64_t> listed_size) {
  if (FileIsRedirection(fs, sFile, listed_size)) return {};
  const std::string web_path = RelativeWebPath(sFile, state.sLocalDir);
  if (FileExtensionIsBad(web_path)) return {};
  if (FileNameIsBad(web_path)) return {};
  const std::string stamp = Iso8601Date(dData, state.iUtcOffset);
  const std::string url = BuildCorrectWebPath(state.sWebServer, web_path);
  return "<url><loc>" + EscapeURL(PercentEncode(url)) + "</loc><lastmod>" + stamp +
         "</lastmod><priority>0.5</priority></url>";
}

std::string RelativeWebPath(const std::string& sFile, const std::string& sLocalDir) {
  std::string path;
  path.reserve(sFile.size());
  std::size_t pos = 0;
  if (!sLocalDir.empty()) {
    for (std::size_t hit; (hit = sFile.find(sLocalDir, pos)) != std::string::npos;) {
      path.append(sFile, pos, hit - pos);
      pos = hit + sLocalDir.size();
    }
  }
  path.append(sFile, pos);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string Iso8601Date(const DateTime& dLocal, int utcOffset) {
  using namespace std::chrono;
  const sys_days date =
      year_month_day{year{dLocal.year}, month{static_cast<unsigned>(dLocal.month)},
                     day{static_cast<unsigned>(dLocal.day)}};
  const sys_seconds utc = date + hours{dLocal.hour} + minutes{dLocal.minute} +
                          seconds{dLocal.second} - hours{utcOffset};
  const sys_days utc_date = floor<days>(utc);
  const year_month_day ymd{utc_date};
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
  return JoinWithOneSeparator(sPath, sFile, '/');
}

std::string PercentEncode(std::string_view sURL) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(sURL.size() + 16);
  std::size_t kept_from = 0;  // start of the run of kept characters not yet copied
  for (std::size_t i = 0; i < sURL.size(); ++i) {
    const auto c = static_cast<unsigned char>(sURL[i]);
    const bool kept_escape =
        c == '%' && i + 2 < sURL.size() && IsHexDigit(sURL[i + 1]) && IsHexDigit(sURL[i + 2]);
    if (KeptInUrl(c) || kept_escape) continue;
    out.append(sURL, kept_from, i - kept_from);
    const char escape[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
    out.append(escape, 3);
    kept_from = i + 1;
  }
  out.append(sURL, kept_from);
  return out;
}

std::string EscapeURL(std::string_view sURL) {
  if (sURL.find_first_of("&'\"<>") == std::string_view::npos) return std::string(sURL);
  std::string out;
  out.reserve(sURL.size() + 16);
  for (char c : sURL) {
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
      case '<':
        out += "&lt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace crear
