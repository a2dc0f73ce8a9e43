/*
 * Pushes the URLs a run changed to an IndexNow endpoint and keeps those it did not take in a list
 * file beside the sitemap. StageNotPushed first merges the earlier list with the run's URLs into
 * the run's file set. Once that set is in place, PushAfterCommit opens the list afresh and feeds
 * it a batch at a time to PushToIndexNow, which does the sending, retrying and waiting. Byte
 * offsets from NotPushedList tie the steps together: they mark where the next batch starts and
 * from where the list is rewritten after a failure. A list whose URLs are all taken is removed.
 */
#include "app/indexnow.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <deque>
#include <thread>
#include <utility>

#include "engine/protocol/protocol.h"
#include "engine/urls/site_url.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "platform/text_encoding.h"

namespace crear {
namespace {

// The name of a status an endpoint answers, and what IndexNow means by it.
std::string StatusText(long status, const IndexNowPush& push) {
  switch (status) {
    case 400:
      return "400 Bad Request: the request is not in the protocol's form";
    case 403:
      return "403 Forbidden: the key is not valid (its file " + push.key_location +
             " is not there, or does not hold the key)";
    case 422:
      return "422 Unprocessable Entity: URLs that are not of the host " + push.host +
             ", or the key's location does not fit them";
    case 429:
      return "429 Too Many Requests";
    default:
      return std::to_string(status);
  }
}

// What the endpoint said besides its status, for a message: its first line, shortened.
std::string Excerpt(std::string_view body) {
  // Trimmed before the cut, so that a body starting with a line break still yields its first line
  // of text.
  body = TrimAsciiSpace(body);
  // With no line break, find_first_of gives npos, the largest size_t, and the minimum falls to 200
  // bytes.
  body = body.substr(0, std::min(body.find_first_of("\r\n"), std::size_t{200}));
  if (body.empty()) return {};
  return " (\"" + EscapeForTerminal(body) + "\")";
}

// Status 0 stands for no answer at all, as the messages in PushToIndexNow treat it.
bool TriedAgain(long status) { return status == 0 || status == 429 || status >= 500; }

}  // namespace

// `first` points at `count` strings that lie in a row, such as a vector's data; with a count of 0
// it is not read and urlList is an empty array.
std::string IndexNowBody(const IndexNowPush& push, const std::string* first, std::size_t count) {
  nlohmann::json body = {{"host", push.host},
                         {"key", push.key},
                         {"keyLocation", push.key_location},
                         {"urlList", nlohmann::json::array()}};
  nlohmann::json& list = body["urlList"];
  for (std::size_t i = 0; i < count; ++i) list.push_back(first[i]);
  // Bytes that are not UTF-8 are written as U+FFFD rather than refused.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Tries the whole header as a number first, then as a date. "120" gives 120 s; a negative number
// or an empty header fits neither form and gives none.
std::optional<std::chrono::seconds> RetryAfter(std::string_view header, std::time_t now) {
  header = TrimAsciiSpace(header);
  long long seconds = 0;
  const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), seconds);
  // The number must use up the whole header, so "12abc" is not taken for 12 seconds.
  if (error == std::errc() && end == header.data() + header.size() && seconds >= 0) {
    return std::chrono::seconds(seconds);
  }
  // An HTTP date: "Fri, 25 Dec 2026 10:00:00 GMT".
  std::tm when{};
  // strptime needs a terminating NUL, which a string_view does not promise, hence the copy.
  const std::string text(header);
  const char* rest = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &when);
  // Text left over after the date makes the header unreadable as a whole.
  if (rest == nullptr || *rest != '\0') return std::nullopt;
  // timegm reads the fields as UTC, as GMT in the header demands; mktime would shift them by the
  // local time zone.
  const std::time_t at = timegm(&when);
  // A date already past means no wait, not a negative one.
  return std::chrono::seconds(at > now ? at - now : 0);
}

// Asks `next` for a batch only after the one before was taken, and returns at the first failure.
// Callers rely on this: the batch handed out last is the one that failed, so they know where the
// unsent URLs begin.
PushOutcome PushToIndexNow(HttpClient& client, const IndexNowPush& push, const NextUrls& next) {
  PushOutcome outcome;
  // Summed over the batches and not reset between them, since `most_waited` bounds the push as a
  // whole.
  std::chrono::milliseconds waited{0};
  const auto wait = [&push](std::chrono::milliseconds time) {
    if (push.wait) return push.wait(time);
    std::this_thread::sleep_for(time);
  };
  const auto now = [&push] { return push.now ? push.now() : std::time(nullptr); };
  const auto clock = [&push] {
    return push.clock ? push.clock() : std::chrono::steady_clock::now();
  };
  // Fixed before the first batch is fetched, so time that `next` spends reading counts too.
  const auto deadline = clock() + push.whole_limit;
  // What is left of the whole push's time.
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock());
  };
  const std::string out_of_time = "gave up after " +
                                  std::to_string(push.whole_limit.count() / 1000) +
                                  " s, the most a push may take";
  std::vector<std::string> urls;
  // Sends `urls`; the failure that stopped it, or empty.
  const auto send = [&]() -> std::string {
    // The body is built once for the batch and serves all its tries. A redirection changes `url`
    // for the later tries of this batch; the next batch starts at the endpoint again.
    HttpRequest request{push.endpoint, "application/json; charset=utf-8",
                        IndexNowBody(push, urls.data(), urls.size()), push.time_limit};
    std::chrono::milliseconds next_wait = push.first_wait;
    int redirections = 0;
    for (int attempt = 1;; ++attempt) {
      if (left().count() <= 0) return out_of_time;
      // The request may not outlast the push: with 12 s left and a limit of 30 s, it gets 12 s.
      request.time_limit = std::min(push.time_limit, left());
      const HttpAnswer answer = client.Post(request);
      ++outcome.requests;
      const long status = answer.status;
      if (status == 200 || status == 202) return {};
      // A 3xx answer without a location falls through to the code below and ends the push, as it
      // is not a status to try again.
      if (status >= 300 && status < 400 && answer.location) {
        // Compared with the configured endpoint, not with the last hop, so a chain of redirections
        // is held to the same place throughout.
        if (!SameSite(*answer.location, push.endpoint)) {
          return push.endpoint + " sends the push to another host (" + *answer.location +
                 "); not followed";
        }
        // Five redirections are followed and the sixth fails. The count runs over all tries of the
        // batch; since redirections use up no try, `attempts` alone would not stop a loop.
        if (++redirections > 5) return push.endpoint + " redirects the push again and again";
        request.url = *answer.location;
        --attempt;  // a redirection is no try
        continue;
      }
      const std::string said = status == 0 ? "no answer from " + request.url + ": " + answer.failure
                                           : request.url + " answered " + StatusText(status, push) +
                                                 Excerpt(answer.body);
      // A refused certificate is refused again: only what may pass is tried again.
      if (!TriedAgain(status) || answer.lasting) return said;
      // With the default of 5 attempts and no Retry-After, the waits are 1, 2, 4 and 8 s, 15 s
      // together, and the fifth failure ends the push.
      if (attempt >= push.attempts) {
        return said + "; gave up after " +
               Counted(static_cast<std::uint64_t>(attempt), "try", "tries");
      }
      std::chrono::milliseconds time = next_wait;
      if (answer.retry_after) {
        // The header can only lengthen the wait. One that cannot be read, or asks for less, leaves
        // the doubled wait in force.
        if (const auto asked = RetryAfter(*answer.retry_after, now()); asked && *asked > time) {
          time = *asked;
        }
      }
      // Checked before waiting. With the default of 120 s and nothing waited yet, a Retry-After of
      // 120 is still waited, while 121 ends the push.
      if (waited + time > push.most_waited) {
        // Rounded up to whole seconds: 1500 ms is shown as 2 s.
        return said + "; gave up rather than wait " + std::to_string((time.count() + 999) / 1000) +
               " s more (at most " + std::to_string(push.most_waited.count() / 1000) + " s in all)";
      }
      // A wait that uses up all the time left would leave none for the request after it, so the
      // push stops now.
      if (time >= left()) return said + "; " + out_of_time;
      wait(time);
      waited += time;
      // Doubles the push's own wait, whatever Retry-After said, so one long wait asked for does
      // not inflate the later ones.
      next_wait *= 2;
    }
  };
  // A batch size of 0 would make the sources hand out nothing or lose their stopping point, so at
  // least 1 is asked for.
  const std::size_t batch = std::max<std::size_t>(push.batch, 1);
  while (next(urls, batch)) {
    std::string failure = send();
    if (!failure.empty()) {
      outcome.failure = std::move(failure);
      return outcome;
    }
    // Counts whole batches only; URLs of a batch that failed are all treated as not taken.
    outcome.pushed += urls.size();
  }
  return outcome;
}

PushOutcome PushToIndexNow(HttpClient& client, const IndexNowPush& push,
                           const std::vector<std::string>& urls) {
  std::size_t at = 0, handed = 0;
  PushOutcome outcome =
      PushToIndexNow(client, push, [&](std::vector<std::string>& batch, std::size_t most) {
        // Steps past the previous batch only now, since being asked again means it was taken. With
        // 25 URLs in batches of 10 and a failure in the second, `at` stays 10 and the last 15
        // become `not_pushed`.
        at += handed;
        handed = std::min(most, urls.size() - at);
        batch.assign(urls.begin() + static_cast<std::ptrdiff_t>(at),
                     urls.begin() + static_cast<std::ptrdiff_t>(at + handed));
        return handed > 0;
      });
  if (!outcome.failure.empty()) {
    outcome.not_pushed.assign(urls.begin() + static_cast<std::ptrdiff_t>(at), urls.end());
  }
  return outcome;
}

std::string NewIndexNowKey() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may fill only part of the buffer or be interrupted by a signal, so the loop goes on
  // until all 16 bytes, two digits each, are there.
  while (got < sizeof bytes) {
    const ssize_t read = getrandom(bytes + got, sizeof bytes - got, 0);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) {
      throw Failure(errno, "IndexNow", std::string("no random source: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(read);
  }
  std::string key;
  for (const unsigned char byte : bytes) AppendHexByte(key, byte, false);
  return key;
}

std::string NotPushedListOf(const std::string& file) { return file + ".indexnow"; }

bool IsUrlToPush(std::string_view url, std::string_view host) {
  const bool http = url.size() > 7 && EqualsIgnoringCase(url.substr(0, 7), "http://");
  const bool https = url.size() > 8 && EqualsIgnoringCase(url.substr(0, 8), "https://");
  return (http || https) && url.size() <= kMaxUrlLength &&
         std::none_of(url.begin(), url.end(), IsSpaceOrControl) &&
         EqualsIgnoringCase(HostOf(url), host);
}

namespace {

// What one read of the list takes: big enough that a read costs nothing, small enough
// that memory stays flat however long the list.
constexpr std::size_t kListPiece = std::size_t{1} << 20;

}  // namespace

NotPushedList::NotPushedList(std::string path, std::string host)
    : path_(std::move(path)), host_(std::move(host)) {
  // Never through a link: a link at the list's name could hand any readable file to the
  // endpoint.
  fd_ = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // No file there leaves `present_` false and `problem_` empty: a usable list without URLs. Other
  // failures to open count as a file that stands there but cannot be used.
  if (fd_ < 0) {
    if (errno == ENOENT) return;
    present_ = true;
    problem_ = errno == ELOOP ? path_ + " is a link, not a list of ours"
                              : std::string(std::strerror(errno)) + ": " + path_;
    return;
  }
  present_ = true;
  struct stat st {};
  // Type and size are asked of the open descriptor, not of the path, so they describe the very
  // file that is read later, even if the name has since been given to another.
  if (fstat(fd_, &st) != 0) {
    problem_ = std::string(std::strerror(errno)) + ": " + path_;
  } else if (!S_ISREG(st.st_mode)) {
    problem_ = path_ + " is not a regular file";
  } else if (static_cast<std::uint64_t>(st.st_size) > kMaxNotPushed) {
    problem_ = path_ + " holds more than " + std::to_string(kMaxNotPushed >> 20) +
               " MiB, more than any list of ours";
  }
  if (!problem_.empty()) return;
  try {
    // Counts the URLs up front, so callers can tell an empty list and report totals without
    // reading it again.
    Scan(0, [this](Line kind, std::string_view, std::uint64_t next) {
      if (kind == Line::kUrl) ++urls_;
      if (kind == Line::kDropped) ++dropped_;
      if (kind == Line::kNotText) {
        problem_ = path_ + " is not text (its line ending at byte " + std::to_string(next) +
                   " is not UTF-8), not a list of ours";
      }
      return kind != Line::kNotText;
    });
  } catch (const Failure& failure) {
    problem_ = failure.info().Description;
  }
}

NotPushedList::~NotPushedList() {
  if (fd_ >= 0) close(fd_);
}

// Lines that are not URLs to push are passed over without a call. The `next` handed to `take` is
// the start of a line, so it may be given back as `from` to carry on there.
void NotPushedList::ForEach(
    std::uint64_t from,
    const std::function<bool(std::string_view url, std::uint64_t next)>& take) const {
  if (!problem_.empty() || fd_ < 0) return;
  Scan(from, [&take](Line kind, std::string_view line, std::uint64_t next) {
    return kind != Line::kUrl || take(line, next);
  });
}

// Reads piece by piece with pread, which takes its offset as an argument and leaves the
// descriptor's position alone, so each scan is independent of the ones before. Complete lines go
// to `whole`, which classifies them; a line cut by the end of a piece gathers in `held` until its
// line break turns up.
void NotPushedList::Scan(
    std::uint64_t from,
    const std::function<bool(Line, std::string_view, std::uint64_t)>& line) const {
  std::string piece(kListPiece, '\0');
  std::string held;       // the start of a line that the last piece cut
  bool overlong = false;  // the line being read is longer than any URL to push
  std::uint64_t at = from;
  // Hands on one whole line, the byte after it at `next`; false to stop.
  const auto whole = [&](std::string_view text, std::uint64_t next) {
    // The text of an overlong line was thrown away on the way, so it is reported as dropped with
    // no text.
    if (overlong) {
      overlong = false;
      return line(Line::kDropped, {}, next);
    }
    if (text.find('\0') != std::string_view::npos || !IsValidUtf8(text)) {
      return line(Line::kNotText, {}, next);
    }
    text = TrimAsciiSpace(text);
    // Blank lines are neither handed on nor counted as dropped.
    if (text.empty()) return true;
    return line(IsUrlToPush(text, host_) ? Line::kUrl : Line::kDropped, text, next);
  };
  for (;;) {
    const ssize_t n = pread(fd_, piece.data(), piece.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowSystemError(errno, path_, "IndexNow");
    if (n == 0) break;
    const std::string_view bytes(piece.data(), static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
      // For a piece starting at byte 1048576 with a line break at index 9, the next line starts at
      // 1048586.
      const std::uint64_t next = at + end + 1;
      const std::string_view text = bytes.substr(start, end - start);
      // The line is copied only when its start was held from an earlier piece; otherwise it is
      // judged where it lies in the buffer.
      const bool go = held.empty() ? whole(text, next) : whole(held.append(text), next);
      held.clear();
      if (!go) return;
    }
    // The rest waits for the next piece; past the longest URL it is only skipped, though a
    // NUL in it still shows a file that is not text.
    const std::string_view rest = bytes.substr(start);
    if (rest.find('\0') != std::string_view::npos) {
      line(Line::kNotText, {}, at + static_cast<std::uint64_t>(n));
      return;
    }
    if (!overlong) held.append(rest);
    // The line is trimmed only once it is whole, so two bytes more than the longest URL are
    // allowed before it is given up. Dropping the text here keeps memory bounded even for a file
    // that is one endless line.
    if (held.size() > kMaxUrlLength + 2) {
      overlong = true;
      held.clear();
    }
    at += static_cast<std::uint64_t>(n);
  }
  // The last line may lack its line break; its `next` is then the end of the file.
  if (!held.empty() || overlong) whole(held, at);
}

namespace {

// URLs written a line each into file `file` of `set`, in pieces of kListPiece: the list is
// never held whole.
class LinesInPieces final {
 public:
  LinesInPieces(FileSetWriter& set, std::size_t file) : set_(set), file_(file) {}
  void Add(std::string_view url) {
    held_.append(url).append("\n");
    // The exchange leaves an empty string behind, ready for the next URL, which a plain move would
    // not promise.
    if (held_.size() >= kListPiece) set_.Append(file_, std::exchange(held_, {}));
  }
  // Appends what is held; the file is complete.
  void Finish() { set_.Append(file_, std::exchange(held_, {})); }

 private:
  FileSetWriter& set_;
  std::size_t file_;
  // Stays below kListPiece between calls. Nothing writes it out on destruction, so without Finish
  // the last lines are lost.
  std::string held_;
};

// "indexnow: pushed N URLs to ENDPOINT in R requests".
std::string PushedLine(const PushOutcome& outcome, const IndexNowPush& push) {
  return "indexnow: pushed " + Counted(outcome.pushed, "URL", "URLs") + " to " + push.endpoint +
         " in " + Counted(outcome.requests, "request", "requests");
}

// Where the earlier list could not be used: this run's URLs are pushed from memory, and
// what the endpoint does not take cannot be kept. The exit status of the push.
PushEnding PushWithoutList(HttpClient& client, const IndexNowPush& push, PushChoices choices,
                           const NotPushedList& list, const std::deque<std::string>& urls,
                           const std::function<void(const std::string&)>& say) {
  say("indexnow: " + list.problem() + "; it is left as it is, unused");
  if (urls.empty()) return PushEnding::kListUnused;
  if (choices.keep_for_later) {
    say("indexnow: " + Counted(urls.size(), "URL", "URLs") +
        " not pushed (--no-indexnow) and not kept, since " + list.path() + " cannot be used");
    return PushEnding::kListUnused;
  }
  std::size_t at = 0;
  const PushOutcome outcome =
      PushToIndexNow(client, push, [&](std::vector<std::string>& batch, std::size_t most) {
        // The vector still holds the previous batch when it comes back, so it is emptied first.
        batch.clear();
        for (; at < urls.size() && batch.size() < most; ++at) batch.push_back(urls[at]);
        return !batch.empty();
      });
  if (!outcome.failure.empty()) {
    say("indexnow: " + outcome.failure + "; " + Counted(outcome.pushed, "URL", "URLs") +
        " pushed, " + Counted(urls.size() - outcome.pushed, "URL", "URLs") + " not kept, since " +
        list.path() + " cannot be used");
    return PushEnding::kFailed;
  }
  if (!choices.quiet) say(PushedLine(outcome, push));
  // Even with all of this run's URLs taken, the ending says that the earlier list's URLs were not
  // pushed.
  return PushEnding::kListUnused;
}

}  // namespace

// Works from the list on disk, which already holds the run's URLs; `urls` itself is used only
// where `earlier` has a problem.
PushEnding PushAfterCommit(HttpClient& client, const IndexNowPush& push, PushChoices choices,
                           const NotPushedList& earlier, const std::deque<std::string>& urls,
                           const std::function<void(const std::string&)>& say) {
  if (earlier.dropped() > 0) {
    say("warning: indexnow: " + Counted(earlier.dropped(), "line", "lines") + " of " +
        earlier.path() + " dropped: not URLs of " + push.host + " to push");
  }
  if (!earlier.problem().empty()) {
    return PushWithoutList(client, push, choices, earlier, urls, say);
  }
  // The list as the set just put it in place.
  const NotPushedList list(earlier.path(), push.host);
  if (!list.problem().empty()) {
    say("indexnow: cannot read the URLs to push: " + list.problem());
    return PushEnding::kFailed;
  }
  const auto remove_list = [&list, &say] {
    // A list that is already gone is as good as removed.
    if (list.present() && unlink(list.path().c_str()) != 0 && errno != ENOENT) {
      say("indexnow: cannot remove " + list.path() +
          ", whose URLs are all pushed: " + std::strerror(errno));
      return PushEnding::kFailed;
    }
    return PushEnding::kDone;
  };
  // Such a file can well exist: StageNotPushed writes one without lines when an earlier list had
  // no URL worth keeping and the run adds none.
  if (list.urls() == 0) {
    if (!choices.quiet) say("indexnow: nothing changed, nothing pushed");
    return remove_list();
  }
  // Nothing needs writing here, since the set has already put the merged list in place.
  if (choices.keep_for_later) {
    if (!choices.quiet) {
      say("indexnow: " + Counted(list.urls(), "URL", "URLs") + " kept in " + list.path() +
          " for a later push (--no-indexnow)");
    }
    return PushEnding::kDone;
  }
  // `offset` is the byte after the last line handed out; `batch_start` is where the batch now
  // being sent begins, and so where the rewrite starts if it fails.
  std::uint64_t offset = 0, batch_start = 0;
  PushOutcome outcome;
  try {
    outcome = PushToIndexNow(client, push, [&](std::vector<std::string>& batch, std::size_t most) {
      batch.clear();
      batch_start = offset;
      list.ForEach(offset, [&](std::string_view url, std::uint64_t next) {
        batch.emplace_back(url);
        offset = next;
        // Asked after the URL is added: with `most` at 2, the second URL answers false, the batch
        // holds exactly 2, and `offset` stands just after its line.
        return batch.size() < most;
      });
      return !batch.empty();
    });
  } catch (const Failure& failure) {
    outcome.failure = "cannot read the URLs to push: " + failure.info().Description;
  }
  if (outcome.failure.empty()) {
    if (!choices.quiet) say(PushedLine(outcome, push));
    return remove_list();
  }
  // What was not taken, from the batch that failed on, replaces the list, in pieces.
  if (outcome.pushed > 0) {
    // Reached only when some batch was taken; otherwise the file already holds just what must be
    // kept. `list` keeps its descriptor open, so the old lines are read from it while the new file
    // is being written.
    try {
      FileSetWriter rest;
      LinesInPieces lines(rest, rest.Add(list.path(), AtPath::kReplaceWhatIsThere));
      list.ForEach(batch_start, [&lines](std::string_view url, std::uint64_t) {
        lines.Add(url);
        return true;
      });
      // Must come before Commit, or the lines still held in memory would be missing from the new
      // list.
      lines.Finish();
      rest.Commit();
    } catch (const Failure& failure) {
      say("indexnow: cannot keep the URLs still to push: " + failure.info().Description);
    }
  }
  say("indexnow: " + outcome.failure + "; " + Counted(outcome.pushed, "URL", "URLs") + " pushed, " +
      Counted(list.urls() - outcome.pushed, "URL", "URLs") + " kept in " + list.path() +
      " for the next run");
  return PushEnding::kFailed;
}

// The key is written as it is, with no line break after it.
void StageKeyFile(FileSetWriter& set, const std::string& file, const std::string& key) {
  const std::size_t staged = set.Add(file, AtPath::kReplaceWhatIsThere);
  set.Append(staged, key);
  set.Finish(staged);
}

// With an earlier list of a, b, c and a run naming b and d, the new list is a, c, b, d: a URL in
// both is written once, among the run's.
void StageNotPushed(FileSetWriter& set, const NotPushedList& earlier, const UrlsToPush& now) {
  // An earlier list is rewritten even when the run names no URL, which clears out its dropped
  // lines.
  if (!earlier.problem().empty() || (!earlier.present() && now.urls().empty())) return;
  const std::size_t file = set.Add(earlier.path(), AtPath::kReplaceWhatIsThere);
  LinesInPieces lines(set, file);
  earlier.ForEach(0, [&](std::string_view url, std::uint64_t) {
    if (!now.Names(url)) lines.Add(url);
    return true;
  });
  for (const std::string& url : now.urls()) lines.Add(url);
  // Hands the last piece to the set, so it must run before the set's own Finish for this file.
  lines.Finish();
  set.Finish(file);
}

}  // namespace crear
