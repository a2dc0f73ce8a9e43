#include "app/output_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "app/indexnow.h"
#include "app/sitemap_changes.h"
#include "app/sitemap_page.h"
#include "engine/pages/content_digest.h"
#include "engine/protocol/protocol.h"
#include "engine/urls/site_url.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/spool_file.h"
#include "platform/text.h"

namespace crear {
namespace {

// What is gathered before it goes to its file, the changes' or standard output's spool:
// little, so that memory stays flat, and enough that each write costs nothing.
constexpr std::size_t kChangesHeld = std::size_t{1} << 20;
constexpr std::size_t kStandardHeld = std::size_t{1} << 20;

}  // namespace

struct OutputSet::State {
  State(OutputSetOptions options_in, std::ostream& out_in,
        std::function<void(const std::string&)> say_in)
      : options(std::move(options_in)), out(out_in), say(std::move(say_in)) {}

  void FlushChanges();
  // Where the comparison appends its lines: the changes' list, or with IndexNow a line
  // that PushChanged hands on.
  std::string& ChangedLines() { return options.indexnow ? changed : changes_held; }
  // With IndexNow, the lines of changes in `changed` ("+ URL\n"): to the changes' list,
  // and their URLs to push; `changed` emptied.
  void PushChanged();
  // Adds a line of the sitemap for standard output, and its CR LF.
  void ToStandard(std::string_view line);
  bool WriteOut(SpoolFile& spool, const char* what);

  const OutputSetOptions options;
  std::ostream& out;
  const std::function<void(const std::string&)> say;
  std::unique_ptr<FileSetWriter> set = std::make_unique<FileSetWriter>();
  std::optional<SitemapWriter> sitemap;  // with -o FILE
  std::optional<SpoolFile> standard;     // without: the sitemap for standard output
  std::string standard_held;             // its lines not in the spool yet
  std::optional<ChangesList> changes;
  std::optional<std::size_t> changes_file;  // its place in `set`; none: standard output
  std::optional<SpoolFile> changes_out;
  std::string changes_held;
  std::optional<std::string> changes_failure;  // why the changes could not all be written
  std::string changed;                         // with IndexNow: the lines just compared
  // With IndexNow: the list that earlier runs did not push, and this run's URLs to push.
  std::optional<NotPushedList> earlier_list;
  std::optional<UrlsToPush> to_push;
  // With dates: the earlier run's, this run's records as they come (staged last, so that
  // a cut power never leaves new dates beside an old sitemap), and the URLs recorded and
  // held back.
  std::optional<ContentDates> earlier_dates;
  std::optional<SpoolFile> dates_out;
  std::string dates_held;
  std::uint64_t dates_records = 0;
  std::vector<std::size_t> dated;  // hashes of the URLs recorded this run
  HeldBackUrls held_back;
  void StageDates();
  std::optional<SitemapPageSet> pages;
  std::vector<std::string> earlier_pages;  // the pages the earlier first page linked
  std::vector<std::string> page_files;     // this set's pages after the first
  OutputResult written;
};

void OutputSet::State::PushChanged() {
  if (!options.indexnow) return;
  if (options.changes) changes_held += changed;
  ForEachLine(changed, [this](std::string_view line) {
    to_push->Add(line.substr(2));  // after "+ ", "~ " or "- "
  });
  changed.clear();
}

void OutputSet::State::FlushChanges() {
  if (changes_file) {
    set->Append(*changes_file, changes_held);
  } else {
    changes_out->Append(changes_held);
  }
  changes_held.clear();
}

bool OutputSet::State::WriteOut(SpoolFile& spool, const char* what) {
  // Closed when the program started: nothing can be written there.
  const bool closed = out.rdstate() & std::ios::badbit;
  errno = 0;
  if (!closed && spool.CopyTo(out) && out.flush()) return true;
  const int error = errno;
  say(std::string("cannot write ") + what + " to standard output: " +
      (closed       ? std::string("it is closed")
       : error != 0 ? std::strerror(error)
                    : "write failed"));
  return false;
}

OutputSet::OutputSet(OutputSetOptions options, std::ostream& out,
                     std::function<void(const std::string&)> say)
    : state_(std::make_unique<State>(std::move(options), out, std::move(say))) {
  State& s = *state_;
  if (s.options.indexnow) {
    s.earlier_list.emplace(NotPushedListOf(s.options.sitemap->file), s.options.indexnow->host);
    s.to_push.emplace(s.options.indexnow->host);
  }
  if (s.options.changes || s.options.indexnow) {
    s.changes.emplace(s.options.earlier_set.value_or(s.options.sitemap->file));
  }
  if (s.options.changes) {
    // Added first, so that it is renamed first: a cut power leaves it new beside an old
    // sitemap (its changes said again by the next run), never the other way round.
    if (*s.options.changes == "-") {
      s.changes_out.emplace();
    } else {
      s.changes_file = s.set->Add(*s.options.changes, AtPath::kFollowLinks);
    }
  }
  if (s.options.dates) {
    s.earlier_dates.emplace(ContentDates::Read(s.options.earlier_dates.value_or(*s.options.dates)));
    s.dates_out.emplace();
  }
  if (s.options.html) s.pages.emplace(*s.options.html, s.options.server);
  if (s.options.sitemap) {
    s.sitemap.emplace(*s.options.sitemap, *s.set, std::string(kUrlsetClosing) + "\r\n");
  } else {
    s.standard.emplace();
  }
}

OutputSet::~OutputSet() = default;

void OutputSet::State::ToStandard(std::string_view line) {
  standard_held.append(line).append("\r\n");
  if (standard_held.size() >= kStandardHeld) {
    standard->Append(standard_held);
    standard_held.clear();
  }
}

void OutputSet::Frame(std::string_view line) {
  State& s = *state_;
  if (s.sitemap) return s.sitemap->Frame(line);
  s.ToStandard(line);
}

void OutputSet::Entry(const SitemapEntry& entry) {
  State& s = *state_;
  if (s.sitemap) {
    s.sitemap->Entry(entry);
  } else {
    s.ToStandard(entry.line);
  }
  if (s.changes) {
    s.changes->Entry(entry.url, entry.lastmod, s.ChangedLines(), entry.content);
    if (!s.changed.empty()) s.PushChanged();
    if (s.options.changes && s.changes_held.size() >= kChangesHeld) {
      try {
        s.FlushChanges();
      } catch (const Failure& failure) {
        // Kept for Commit, which fails: a list with lines missing is never put in place.
        if (!s.changes_failure) s.changes_failure = failure.info().Description;
        s.changes_held.clear();
      }
    }
  }
  if (s.pages) s.pages->Add(entry.url, entry.web_path, entry.title, entry.lastmod, entry.lang);
  if (s.dates_out && entry.record != nullptr) {
    AppendDatesLine(s.dates_held, entry.url, *entry.record);
    ++s.dates_records;
    s.dated.push_back(std::hash<std::string_view>{}(entry.url));
    if (s.dates_held.size() >= kChangesHeld) s.dates_out->Append(std::exchange(s.dates_held, {}));
  }
}

void OutputSet::HoldBack(const std::string& url, bool below) {
  if (state_->changes) state_->changes->HoldBack(url, below);
  if (state_->dates_out) state_->held_back.Add(url, below);
}

void OutputSet::State::StageDates() {
  // What the run held back keeps its record, as the earlier run kept it.
  if (!held_back.empty()) {
    std::sort(dated.begin(), dated.end());
    ContentDates::ForEach(
        earlier_dates->path(), [this](std::string_view url, const ContentRecord& record) {
          if (!held_back.Holds(url) ||
              std::binary_search(dated.begin(), dated.end(), std::hash<std::string_view>{}(url))) {
            return;
          }
          AppendDatesLine(dates_held, url, record);
          ++dates_records;
          dated.push_back(0);  // counted, not looked for again
        });
  }
  dates_held += DatesLastLine(dates_records);
  dates_out->Append(std::exchange(dates_held, {}));
  const std::size_t file = set->Add(*options.dates, AtPath::kReplaceWhatIsThere);
  set->Append(file, DatesFirstLine(kContentDigestRules));
  std::string block;
  for (std::uint64_t at = 0; at < dates_out->size(); at += block.size()) {
    block.clear();
    if (!dates_out->ReadAt(at, std::size_t{1} << 20, block) || block.empty()) {
      throw Failure(EIO, "OutputSet", "the dates kept on disk cannot be read back");
    }
    set->Append(file, block);
  }
  set->Finish(file);
}

OutputSet::Ending OutputSet::Commit() {
  State& s = *state_;
  const auto failed = [&s](const std::string& line) {
    s.say(line);
    s.set.reset();  // its temporaries with it
    return Ending::kFailed;
  };
  const char* what = "the sitemap";
  try {
    if (s.changes) {
      what = "the changes";
      if (s.changes_failure) return failed("cannot write the changes: " + *s.changes_failure);
      s.changes->Removed(s.ChangedLines());
      s.PushChanged();
    }
    if (s.options.changes) {
      s.FlushChanges();
      if (s.changes_file) s.set->Finish(*s.changes_file);
    }
    if (s.options.indexnow) {
      // What is to be pushed is kept before the sitemap that no longer shows it changed
      // is in place: a push that fails, or never comes, loses nothing.
      what = "the URLs to push";
      StageNotPushed(*s.set, *s.earlier_list, *s.to_push);
      what = "the IndexNow key's file";
      StageKeyFile(*s.set, s.options.indexnow->key_file, s.options.indexnow->key);
    }
    if (s.pages) {
      what = "the sitemap page";
      // Pages past the first go beside it: a device has no folder to hold them.
      if (s.pages->Pages() > 1 && IsDeviceOrPipe(*s.options.html)) {
        s.say("the page for people needs " + std::to_string(s.pages->Pages()) + " pages, and " +
              *s.options.html +
              " is a device or named pipe, with no folder to hold them: name a file");
        s.set.reset();
        return Ending::kUsage;
      }
      s.earlier_pages = PagesOfEarlierSet(*s.options.html);
      // Each page staged as it is made, in pieces; the first, made last, is added after
      // the others, so that it never links a page that is not there yet.
      std::optional<std::size_t> page;
      s.pages->Write(
          [&s, &page](const std::string& file) {
            if (page) s.set->Finish(*page);
            const bool first = file == *s.options.html;
            // The pages after the first have names of ours: whatever stands there is
            // replaced.
            if (!first) s.page_files.push_back(file);
            page = s.set->Add(file, first ? AtPath::kFollowLinks : AtPath::kReplaceWhatIsThere);
          },
          [&s, &page](std::string_view piece) { s.set->Append(*page, piece); });
      s.pages.reset();
    }
    if (s.sitemap) {
      s.written = s.sitemap->Stage();
      if (s.written.ending != OutputResult::Ending::kWritten) {
        s.say(s.sitemap->failure());
        s.set.reset();
        return s.written.ending == OutputResult::Ending::kFailed ? Ending::kFailed : Ending::kUsage;
      }
    }
    if (s.dates_out) {
      what = "the dates";
      s.StageDates();
    }
  } catch (const Failure& failure) {
    return failed(std::string("cannot write ") + what + ": " + failure.info().Description);
  }
  // Standard output before the files: a failure there leaves them as they were.
  if (s.standard) s.standard->Append(std::exchange(s.standard_held, std::string()));
  if (s.standard && !s.WriteOut(*s.standard, "the sitemap")) return failed("nothing was written");
  if (s.changes_out && !s.WriteOut(*s.changes_out, "the changes")) {
    return failed("nothing was written");
  }
  try {
    s.set->Commit();
  } catch (const Failure& failure) {
    return failed("cannot write the run's files: " + failure.info().Description);
  }
  // Each removal said, unless quiet (the writer keeps that rule for its children).
  if (s.sitemap) s.sitemap->RemoveEarlierChildren(s.say);
  if (s.options.html) {
    const std::string& file = *s.options.html;
    const std::string folder = FolderPrefixOf(file);
    for (const std::string& name : s.earlier_pages) {
      const std::string path = folder + name;
      if (std::find(s.page_files.begin(), s.page_files.end(), path) != s.page_files.end()) continue;
      struct stat st {};
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0 &&
          !s.options.quiet) {
        s.say("removed " + path + ", which the earlier page named and this one does not");
      }
    }
  }
  return Ending::kWritten;
}

const std::deque<std::string>& OutputSet::to_push() const {
  static const std::deque<std::string> none;
  return state_->to_push ? state_->to_push->urls() : none;
}

const NotPushedList* OutputSet::earlier_not_pushed() const {
  return state_->earlier_list ? &*state_->earlier_list : nullptr;
}

std::size_t OutputSet::sitemaps() const { return state_->sitemap ? state_->written.files : 1; }

std::uint64_t OutputSet::held_back() const {
  return state_->changes ? state_->changes->held_back() : 0;
}

const ContentDates* OutputSet::earlier_dates() const {
  return state_->earlier_dates ? &*state_->earlier_dates : nullptr;
}

const std::string& OutputSet::earlier_unreadable() const {
  static const std::string none;
  return state_->changes ? state_->changes->unreadable() : none;
}

}  // namespace crear
