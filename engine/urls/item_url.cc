#include "engine/urls/item_url.h"

#include <string_view>
#include <utility>

#include "engine/urls/percent_encoding.h"
#include "engine/urls/site_url.h"
#include "engine/urls/url_reference.h"
#include "platform/text.h"

namespace crear {

std::string RelativeWebPath(const std::string& sFile, const std::string& sRootPath) {
  std::string_view path = sFile;
  if (!sRootPath.empty() && path.starts_with(sRootPath)) path.remove_prefix(sRootPath.size());
  // Below the root "/" the rest has lost its slash with the root's.
  std::string web_path;
  if (path.empty() || path.front() != '/') web_path += '/';
  web_path += path;
  return web_path;
}

std::string BuildCorrectWebPath(const std::string& sPath, const std::string& sFile) {
  std::string joined(TrimBlanks(sPath));
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined.append(sFile, !sFile.empty() && sFile.front() == '/' ? 1 : 0);
  return joined;
}

std::string ItemUrl(const std::string& sWebServer, const std::string& web_path) {
  // A run asks with one base for every item: it is encoded once.
  thread_local std::string last_base, last_encoded;
  if (sWebServer != last_base || last_encoded.empty()) {
    // A host with letters beyond ASCII in the form browsers give it ("xn--").
    const std::string ascii =
        WithAsciiHost(TrimBlanks(sWebServer)).value_or(std::string(TrimBlanks(sWebServer)));
    const std::string_view base = ascii;
    const std::size_t authority = AuthorityEnd(base);
    std::string encoded = EncodeAuthority(WithoutEmptyPort(base.substr(0, authority)));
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

}  // namespace crear
